#!/usr/bin/python3
"""A loopback SMTP server for the e-mail channel's tests.

usage: smtp_server.py MODE CERT KEY USER PASSWORD
MODE: starttls (STARTTLS required before anything else), tls (TLS from the first byte) or plain (no STARTTLS).
Prints the port it listens on (127.0.0.1, picked by the system), then one JSON line per message received:
{"from", "to", "login", "data"}. Ends when standard input closes.
"""
import asyncio
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    async def handle_DATA(self, server, session, envelope):
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        print(json.dumps({"from": envelope.mail_from, "to": envelope.rcpt_tos, "login": login,
                          "data": envelope.content.decode("utf-8", "replace")}), flush=True)
        return "250 OK"


def main():
    mode, cert, key, user, password = sys.argv[1:6]
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
            and auth_data.password.decode() == password
        # Not "handled": aiosmtpd then answers a refusal with its 535 itself.
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    def factory():
        if mode == "starttls":
            return SMTP(Recorder(), tls_context=context, require_starttls=True, authenticator=authenticator)
        return SMTP(Recorder(), authenticator=authenticator, auth_require_tls=(mode != "tls"))

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, "127.0.0.1", 0, ssl=context if mode == "tls" else None)
        print(server.sockets[0].getsockname()[1], flush=True)
        await loop.run_in_executor(None, sys.stdin.read)
        server.close()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
