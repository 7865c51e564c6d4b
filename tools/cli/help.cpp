#include "tools/cli/help.h"

#include "app/core/version.h"
#include "app/modules/echolark/scanner.h"
#include "app/modules/sockwell/port_list.h"

namespace orvane::cli {

namespace {

// The preset names, each quoted, with separator between them.
std::string quoted_presets(const std::string& separator)
{
    std::string names;
    for (const PortPreset& preset : PRESETS) {
        if (preset.name == CUSTOM_PRESET)
            continue;
        if (!names.empty())
            names += separator;
        names += '"' + preset.name.toStdString() + '"';
    }
    return names;
}

// "22, 80, 443, 445 and 3389"
std::string probe_ports()
{
    std::string text;
    for (std::size_t i = 0; i < TCP_PROBE_PORTS.size(); ++i) {
        if (i > 0)
            text += i + 1 == TCP_PROBE_PORTS.size() ? " and " : ", ";
        text += std::to_string(TCP_PROBE_PORTS[i]);
    }
    return text;
}

} // namespace

std::string help_text()
{
    return "Usage: orvane-cli COMMAND [ARGUMENTS]\n"
           "\n"
           "Orvane's engines without the window: sweep a network, find open ports, check a web service, export the\n"
           "inventory, watch monitors, check security. Results go to standard output as JSON, one object per line;\n"
           "the log goes to standard error and to the log file. Ctrl-C stops a run cleanly.\n"
           "\n"
           "Commands:\n"
           "  sweep CIDR [--no-tcp-probe] [--save]\n"
           "                     Ping every usable address of an IPv4 network (a /16 at most), take as live also\n"
           "                     those in the ARP table and those that answer a TCP connect, name the live hosts\n"
           "                     and read their MAC addresses and makers.\n"
           "  ports IP [--ports LIST | --preset NAME] [--save]\n"
           "                     Find the open TCP ports of one host (the \"" +
           DEFAULT_PRESET.toStdString() +
           "\" preset unless told otherwise).\n"
           "  web URL [--insecure] [--save]\n"
           "                     Check one http or https URL: status, redirects, title, headers, certificate.\n"
           "                     A URL without a scheme (127.0.0.1:8080) is checked as http://.\n"
           "  inventory export --format csv|json\n"
           "                     Print the whole inventory: JSON, one array of devices with their ports and web\n"
           "                     services nested; or CSV for spreadsheets (UTF-8 with a byte-order mark), one row\n"
           "                     per device with its ports in one column.\n"
           "  monitor add --kind host|port|web --target TARGET [--name NAME] [--interval SECONDS] [--retries N]\n"
           "              [--parent ID]\n"
           "                     Store a monitor and print it: a host is pinged, a port connected to, a URL checked,\n"
           "                     once every interval. --parent names the monitor it depends on (a gateway, a switch):\n"
           "                     while that one is down, this one's down is told in the parent's alert (\"router down;\n"
           "                     12 monitors behind it unreachable\"); still down after the parent is back, it alerts\n"
           "                     on its own. A monitor that changes state more than 5 times in 10 minutes sends one\n"
           "                     \"flapping\" alert, then one with the state it settles in (5 minutes unchanged).\n"
           "  monitor edit ID --parent ID|none\n"
           "                     Set or clear the monitor it depends on, and print it. A parent that depends on it,\n"
           "                     or the monitor itself, is refused.\n"
           "  monitor list       Print every monitor with its last state (up, down, warning or null), latency\n"
           "                     (ms), uptime_24h, uptime_7d and uptime_30d (0 to 1), cert_days_left, and p95_24h\n"
           "                     and p95_30d (95th percentile latency in ms over 24 hours and 30 days).\n"
           "  monitor remove ID  Delete a monitor and its history.\n"
           "  monitor run [--metrics [ADDR:]PORT] [--site NAME] [--mqtt mqtt://HOST[:PORT] [--mqtt-user USER]]\n"
           "                     Run the stored monitors until Ctrl-C or SIGTERM (with the window or another run on\n"
           "                     the same inventory if need be), printing each change of state as\n"
           "                     {\"monitor\": ID, \"name\": ..., \"state\": ..., \"latency\": ..., \"message\": ...}.\n"
           "                     The watched networks are swept too, and each change they record is printed as\n"
           "                     by events.\n"
           "                     Alerts (down, up again, a certificate's threshold) of monitors that notify go to\n"
           "                     the alert channels (notify add); those of 30 s go out as one message.\n"
           "                     With --mqtt (mqtts:// for TLS) each monitor's state and latency and each watched\n"
           "                     device's presence go to the broker, retained, with Home Assistant's discovery\n"
           "                     configs; the password of --mqtt-user comes from ORVANE_MQTT_PASSWORD or the\n"
           "                     secret store (key mqtt-password), never from the command line.\n"
           "  monitor retention [--days DAYS] [--max-mb MB]\n"
           "                     Print how long the monitors' history is kept (retention_days, 90 unless told\n"
           "                     otherwise), its size cap (max_mb, null for none) and the database's size\n"
           "                     (database_bytes); the options change them first (--max-mb 0: no cap) and prune\n"
           "                     what falls outside. The oldest hours go first when the database is over its cap.\n"
           "  monitor maintenance add (--from TIME --until TIME | --weekly DAYS --at HH:MM --minutes N)\n"
           "                      [--monitors ID,...] [--name NAME]\n"
           "                     Store a maintenance window and print it: once from TIME to TIME (ISO 8601, local\n"
           "                     time unless it ends in Z or an offset, e.g. 2026-03-02T01:00), or every week on\n"
           "                     DAYS (mon,wed / mon-fri / daily) at HH:MM local time for N minutes (less than a\n"
           "                     week). Its monitors (all unless --monitors) send no alerts while it is on; their\n"
           "                     checks and history go on. When it ends, a monitor alerts only if its state then\n"
           "                     differs from the one it had when the window began.\n"
           "  monitor maintenance list\n"
           "                     Print every window as {\"id\", \"name\", \"kind\" (once or weekly), \"from\", \"until\"\n"
           "                     (UTC), \"weekly\", \"at\", \"minutes\", \"monitors\" ([] for all), \"active\"}.\n"
           "  monitor maintenance remove ID\n"
           "                     Delete a maintenance window.\n"
           "  map [--format json|dot]\n"
           "                     Rescan the map of the network (routing and neighbour tables, the inventory, routes\n"
           "                     to routed networks, SNMP agents added on the map page) and print it: JSON, one\n"
           "                     object of nodes (id, label, kind, ips) and edges (from, to, provenance); or a\n"
           "                     Graphviz digraph.\n"
           "  audit [--inventory] [--probe tls,ssh,http] [TARGET ...]\n"
           "                     Security checks: print one finding per line as {\"id\", \"severity\" (high, medium,\n"
           "                     low or info), \"device\", \"port\", \"title\", \"evidence\", \"fix\", \"accepted\"}.\n"
           "                     A TARGET is an address (its saved open ports, or the \"" +
           DEFAULT_PRESET.toStdString() +
           "\" preset's open\n"
           "                     ones when none are saved) or ADDRESS:PORT (that port only). --inventory adds what\n"
           "                     the inventory alone shows about every device (no traffic), and with --probe checks\n"
           "                     every device's saved ports too. Findings of inventory devices are kept with their\n"
           "                     history, as on the Bulwarx page.\n"
           "  audit schedule [off|daily|weekly]\n"
           "                     Print how often the security checks run by themselves (every, last_run, next_run),\n"
           "                     after changing it when told: monitor run, or the window while it is open, then\n"
           "                     checks every device's saved open ports and prints each new high finding, or one\n"
           "                     that came back, as {\"event\": \"new-finding\" or \"finding-back\", ...the finding}.\n"
           "                     Off unless told otherwise.\n"
           "  watch add CIDR [--every 5m] [--scan-new PRESET]\n"
           "                     Watch an IPv4 network (a /16 at most): monitor run sweeps it every interval, from\n"
           "                     1m to 24h (5m unless told otherwise), merges what it finds into the inventory and\n"
           "                     records what changed; with --scan-new, each new device's ports are scanned with\n"
           "                     that preset.\n"
           "  watch list         Print every watch as {\"id\", \"network\", \"every\" (seconds), \"scan_new\",\n"
           "                     \"created_at\"}.\n"
           "  watch remove ID    Stop watching a network (its events are kept).\n"
           "  events [--since 24h] [--kind KIND,...] [--follow]\n"
           "                     Print what the watches saw change, oldest first, as {\"id\", \"time\", \"kind\",\n"
           "                     \"device_id\", \"ip\", \"mac\", \"detail\", \"watch_id\"}; kinds are new-device,\n"
           "                     device-left, device-back, address-changed, name-changed, port-opened,\n"
           "                     port-closed, certificate-changed and network-unreachable. Events are kept 90 days.\n"
           "                     --follow keeps printing new ones until Ctrl-C.\n"
           "  notify add --kind KIND --url URL [--name NAME] [--token TOKEN|-] [--events KIND,...] [SETTINGS]\n"
           "                     Store an alert channel and print it (without its secrets): Sentrova's alerts go\n"
           "                     to every channel that takes their kind, from the window and from monitor run.\n"
           "                     Each kind needs:\n"
           "                       ntfy      --url SERVER --topic TOPIC [--token TOKEN]\n"
           "                       gotify    --url SERVER --token APP_TOKEN\n"
           "                       webhook   --url URL [--token SECRET]: POST of {\"event\", \"title\", \"text\",\n"
           "                                 \"urgency\", \"time\", \"monitor\": {\"id\", \"name\"} or null, \"alerts\": [...]}\n"
           "                                 signed as X-Orvane-Signature: sha256=HMAC-SHA256(SECRET, body)\n"
           "                       email     --url smtp://HOST[:587] (STARTTLS) or smtps://HOST[:465] (TLS)\n"
           "                                 --from ADDRESS --to ADDRESS,... [--user USER --token PASSWORD]\n"
           "                       discord, slack, teams\n"
           "                                 --url WEBHOOK_URL (kept as a secret)\n"
           "                       matrix    --url HOMESERVER --room ROOM_ID --token ACCESS_TOKEN\n"
           "                       telegram  --chat CHAT_ID --token BOT_TOKEN [--url API_SERVER]\n"
           "                     Tokens, passwords and webhook URLs go to the desktop's secret store, or where none\n"
           "                     runs to orvane-secrets.json beside the inventory (readable by its owner only).\n"
           "  notify edit ID [--name NAME] [--url URL] [--token TOKEN|-] [--events KIND,...|all] [SETTINGS]\n"
           "                     Change what is given of a channel (its kind stays) and print it; its token and\n"
           "                     secret URL stay unless new ones are given; a setting given as \"\" is cleared.\n"
           "  notify list        Print every channel, without secrets.\n"
           "  notify remove ID   Delete a channel and its secrets.\n"
           "  notify test ID     Send a test message now and print {\"channel\", \"delivered\", \"outcome\"}.\n"
           "  notify log [--limit N]\n"
           "                     Print the newest deliveries (50 unless told otherwise), newest first, as {\"time\",\n"
           "                     \"channel\", \"name\", \"delivered\", \"title\", \"outcome\"}.\n"
           "  notify route monitor|watch ID [--channels ID,...|all]\n"
           "                     Print, or with --channels choose, the channels a monitor's or a watch's alerts go\n"
           "                     to, as {\"monitor\" or \"watch\": ID, \"channels\": [ID, ...] or \"all\"}. All unless\n"
           "                     chosen, and all again once every chosen channel is removed.\n"
           "  completion bash    Print a bash completion script for orvane-cli.\n"
           "\n"
           "Options:\n"
           "  --no-tcp-probe     Do not try TCP connects (ports " +
           probe_ports() +
           ") on the addresses that\n"
           "                     neither answered the ping nor are in the ARP table.\n"
           "  --save             Merge the results into the inventory and print\n"
           "                     {\"saved\": true, \"added\": N, \"updated\": M}.\n"
           "  --ports LIST       Ports and ranges, e.g. 22,80,8000-8100 (10,000 ports at most).\n"
           "  --preset NAME      One of " +
           quoted_presets(", ") +
           ".\n"
           "  --insecure         Do not verify the certificate of an https URL.\n"
           "  --format FORMAT    csv or json (inventory export); json or dot (map).\n"
           "  --kind KIND        host, port or web.\n"
           "  --target TARGET    An IPv4 address (host), IP:PORT (port), or an http or https URL (web).\n"
           "  --name NAME        The monitor's name; the target unless told otherwise.\n"
           "  --interval SECONDS\n"
           "                     Seconds between checks, from 10 to 86400 (60 unless told otherwise).\n"
           "  --retries N        Failed checks in a row that show as a warning before the monitor counts as down,\n"
           "                     from 0 to 10 (1 unless told otherwise).\n"
           "  --metrics [ADDR:]PORT\n"
           "                     Serve the Prometheus text format at http://ADDR:PORT/metrics: orvane_monitor_up (1 up\n"
           "                     or warning, 0 down), orvane_monitor_latency_seconds and\n"
           "                     orvane_monitor_certificate_days_left, labelled monitor (the id), name and kind.\n"
           "                     ADDR, an IPv4 address, is 127.0.0.1 unless given; port 0 takes a free one (logged).\n"
           "  --site NAME        monitor run: label every series of --metrics site=\"NAME\" (1 to 64 letters A-Z a-z,\n"
           "                     digits, '-', '_', '.'), so that one Prometheus tells many runners apart; without it\n"
           "                     the series have no site label.\n"
           "  --token TOKEN|-    notify: the channel's token or password; - reads it from standard input.\n"
           "  --events LIST      notify: the event kinds the channel takes, from down, up and certificate (a\n"
           "                     monitor's) and new-device, device-left and device-back (a watch's); all unless\n"
           "                     told otherwise (all: every kind).\n"
           "  --inventory        audit: the inventory's findings of every device.\n"
           "  --probe LIST       audit: the probes to run, from tls, ssh and http (all three unless told otherwise).\n"
           "  -h, --help         Print this help and exit.\n"
           "  -V, --version      Print the version and exit.\n"
           "\n"
           "Exit status:\n"
           "  0                  The command ran and, with --save, its results were saved; monitor run ended with\n"
           "                     Ctrl-C or SIGTERM.\n"
           "  1                  The run failed, was stopped with Ctrl-C, or its results could not be saved; the\n"
           "                     monitor or channel to remove does not exist; the metrics address cannot be served;\n"
           "                     notify test: the server did not accept the message.\n"
           "  2                  The arguments were invalid.\n"
           "  3                  audit: a high finding is open and its risk has not been accepted.\n"
           "\n"
           "Files:\n"
           "  The inventory is ~/.local/share/Orvane/data/orvane.db and the log ~/.local/share/Orvane/logs/orvane.log\n"
           "  for an installed copy (under $XDG_DATA_HOME when set); a development build keeps both in its project\n"
           "  folder. config.json and data/*.csv are read from the working folder.\n";
}

std::string version_text()
{
    std::string text = "orvane-cli ";
    text += VERSION;
    return text + "\n";
}

std::string bash_completion_script()
{
    return R"(# bash completion for orvane-cli
_orvane_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "sweep ports web inventory monitor map audit watch events notify completion --help --version" -- "$cur"))
        return
    fi
    case $prev in
    --preset)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W ')" +
           quoted_presets("\n") + R"(' -- "$cur"))
        COMPREPLY=("${COMPREPLY[@]// /\\ }")
        return
        ;;
    --format)
        if [[ ${COMP_WORDS[1]} == map ]]; then
            COMPREPLY=($(compgen -W "json dot" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "csv json" -- "$cur"))
        fi
        return
        ;;
    --kind)
        if [[ ${COMP_WORDS[1]} == events ]]; then
            COMPREPLY=($(compgen -W "new-device device-left device-back address-changed name-changed port-opened port-closed certificate-changed network-unreachable" -- "$cur"))
        elif [[ ${COMP_WORDS[1]} == notify ]]; then
            COMPREPLY=($(compgen -W "ntfy gotify webhook email discord slack teams matrix telegram" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "host port web" -- "$cur"))
        fi
        return
        ;;
    --probe)
        COMPREPLY=($(compgen -W "tls ssh http tls,ssh,http" -- "$cur"))
        return
        ;;
    --scan-new)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W ')" +
           quoted_presets("\n") + R"(' -- "$cur"))
        COMPREPLY=("${COMPREPLY[@]// /\\ }")
        return
        ;;
    --ports | --target | --name | --interval | --retries | --metrics | --site | --every | --since | --url | --token | \
        --events | --topic | --room | --chat | --from | --to | --user | --limit)
        return
        ;;
    esac
    case ${COMP_WORDS[1]} in
    sweep) COMPREPLY=($(compgen -W "--no-tcp-probe --save" -- "$cur")) ;;
    ports) COMPREPLY=($(compgen -W "--ports --preset --save" -- "$cur")) ;;
    web) COMPREPLY=($(compgen -W "--insecure --save" -- "$cur")) ;;
    inventory)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "export" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "--format" -- "$cur"))
        fi
        ;;
    monitor)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "add edit list remove run retention maintenance" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == add ]]; then
            COMPREPLY=($(compgen -W "--kind --target --name --interval --retries --parent" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == edit ]]; then
            COMPREPLY=($(compgen -W "--parent" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == run ]]; then
            COMPREPLY=($(compgen -W "--metrics --site --mqtt --mqtt-user" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == retention ]]; then
            COMPREPLY=($(compgen -W "--days --max-mb" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == maintenance ]]; then
            if ((COMP_CWORD == 3)); then
                COMPREPLY=($(compgen -W "add list remove" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "--from --until --weekly --at --minutes --monitors --name" -- "$cur"))
            fi
        fi
        ;;
    map) COMPREPLY=($(compgen -W "--format" -- "$cur")) ;;
    audit) COMPREPLY=($(compgen -W "schedule --inventory --probe" -- "$cur")) ;;
    watch)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "add list remove" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == add ]]; then
            COMPREPLY=($(compgen -W "--every --scan-new" -- "$cur"))
        fi
        ;;
    events) COMPREPLY=($(compgen -W "--since --kind --follow" -- "$cur")) ;;
    notify)
        if ((COMP_CWORD == 2)); then
            COMPREPLY=($(compgen -W "add edit list remove test log route" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == add || ${COMP_WORDS[2]} == edit ]]; then
            COMPREPLY=($(compgen -W "--kind --url --name --token --events --topic --room --chat --from --to --user" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == log ]]; then
            COMPREPLY=($(compgen -W "--limit" -- "$cur"))
        elif [[ ${COMP_WORDS[2]} == route ]]; then
            COMPREPLY=($(compgen -W "monitor watch --channels" -- "$cur"))
        fi
        ;;
    completion) COMPREPLY=($(compgen -W "bash" -- "$cur")) ;;
    esac
}
complete -F _orvane_cli orvane-cli
)";
}

} // namespace orvane::cli
