#include "tools/cli/cli.h"

#include "app/core/logger.h"
#include "app/core/paths.h"
#include "tools/cli/help.h"

#include <QCoreApplication>

#include <csignal>
#include <exception>
#include <iostream>

namespace orvane::cli {

namespace {

constexpr const char* USAGE = "usage: orvane-cli sweep CIDR [--no-tcp-probe] [--save]"
                              " | ports IP [--ports LIST | --preset NAME] [--save]"
                              " | web URL [--insecure] [--save] | inventory export --format csv|json"
                              " | monitor add|list|remove|run | map [--format json|dot]"
                              " | audit [--inventory] [--probe tls,ssh,http] [TARGET ...] | audit schedule [off|daily|weekly]"
                              " | watch add|list|remove | events [--since 24h] [--kind KIND,...] [--follow]"
                              " | notify add|list|remove|test|log"
                              " | completion bash | --help"
                              " | --version";

// Commands that only print text: they need no application object, no log and no inventory.
bool prints_text_only(const std::string& command)
{
    return command == "-h" || command == "--help" || command == "-V" || command == "--version" ||
           command == "completion";
}

int run_completion(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args != std::vector<std::string>{"bash"}) {
        err << "usage: orvane-cli completion bash\n";
        return EXIT_USAGE;
    }
    out << bash_completion_script();
    return EXIT_OK;
}

} // namespace

void setup_logging(std::ostream& err)
{
    try {
        setup_logger(ConsoleStream::standard_error);
    } catch (const std::exception& e) {
        // The commands do not need the file: their results go to standard output and their log to the console.
        const auto log_file = paths::get_app_data_dir() / "logs" / "orvane.log";
        err << "orvane-cli: cannot open the log file " << log_file.string() << ": " << e.what()
            << "; logging to the console only\n";
        setup_console_logger(ConsoleStream::standard_error);
    }
}

int run_command(const std::string& command, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err)
{
    if (command == "sweep")
        return run_sweep(args, out, err);
    if (command == "ports")
        return run_ports(args, out, err);
    if (command == "web")
        return run_web(args, out, err);
    if (command == "inventory")
        return run_inventory(args, out, err);
    if (command == "monitor")
        return run_monitor(args, out, err);
    if (command == "map")
        return run_map(args, out, err);
    if (command == "audit")
        return run_audit(args, out, err);
    if (command == "watch")
        return run_watch(args, out, err);
    if (command == "events")
        return run_events(args, out, err);
    if (command == "notify")
        return run_notify(args, out, err);
    if (command == "completion")
        return run_completion(args, out, err);
    if ((command == "-h" || command == "--help") && args.empty()) {
        out << help_text();
        return EXIT_OK;
    }
    if ((command == "-V" || command == "--version") && args.empty()) {
        out << version_text();
        return EXIT_OK;
    }
    err << USAGE << '\n';
    return EXIT_USAGE;
}

int run(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << USAGE << '\n';
        return EXIT_USAGE;
    }
    if (prints_text_only(argv[1]))
        return run_command(argv[1], std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
#ifdef SIGPIPE
    // A peer that resets a connection we write to must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Workers report through queued signals, which need an application object and its event loop.
    QCoreApplication app(argc, argv);
    setup_logging(std::cerr);
    const std::vector<std::string> args(argv + 2, argv + argc);
    const int code = run_command(argv[1], args, std::cout, std::cerr);
    report_repeated_errors();
    return code;
}

} // namespace orvane::cli
