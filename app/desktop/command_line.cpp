/*
 * Turns the command line into one CommandLine value. early() reads the raw argv for help or
 * version alone and needs no application object; parse() reads the full list and settles on a
 * single request, help, version or an error. Both use the same two tests for help and version and
 * stop at the engine's marker, so they agree on where the program's own arguments end.
 */
#include "desktop/command_line.h"

#include <QCoreApplication>

#include "engine/web_engine_runtime.h"

namespace {
const QString kEngineArguments = QStringLiteral("--webEngineArgs");
const QString kOneAtATime = QStringLiteral("one link or action at a time");

bool isHelp(const QString& argument) { return argument == u"--help" || argument == u"-h"; }
bool isVersion(const QString& argument) { return argument == u"--version"; }

CommandLine failed(const QString& error) {
    CommandLine line;
    line.action = CommandLine::Action::error;
    line.error = error;
    return line;
}
}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    bool requested = false;
    bool optionsEnded = false;
    // Hands out the one request slot. A second link or action finds it taken, even a repeat of the
    // same one: "--about --about" is an error.
    const auto ask = [&](InstanceRequest request) {
        if (requested) return false;
        line.request = std::move(request);
        requested = true;
        return true;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == kEngineArguments) break;
        // A lone "-" and an empty argument count as links, and so does "-x" once "--" has been
        // read.
        const bool option = !optionsEnded && argument.startsWith(u'-') && argument.size() > 1;
        if (!option) {
            if (!ask({InstanceRequest::Kind::openLink, argument})) return failed(kOneAtATime);
        } else if (argument == u"--") {
            optionsEnded = true;
        } else if (isHelp(argument)) {
            // Returns at once, so order matters here: "--help --bogus" is help, "--bogus --help"
            // an error.
            line.action = Action::help;
            return line;
        } else if (isVersion(argument)) {
            line.action = Action::version;
            return line;
        } else if (argument == u"--verbose") {
            line.verbose = true;
        } else if (argument == u"--about") {
            if (!ask({InstanceRequest::Kind::about, {}})) return failed(kOneAtATime);
        } else if (argument == u"--clear-cache") {
            if (!ask({InstanceRequest::Kind::clearCache, {}})) return failed(kOneAtATime);
        } else {
            return failed(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    return line;
}

// Passes over links and unknown options without an error, so "--bogus --help" is help here, unlike
// in parse().
std::optional<CommandLine::Action> CommandLine::early(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // After "--" even "--help" is a link to parse(), so the search has to end there too.
        if (argument == kEngineArguments || argument == u"--") break;
        if (isHelp(argument)) return Action::help;
        if (isVersion(argument)) return Action::version;
    }
    return std::nullopt;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: lumora [OPTION] [LINK]\n"
        "Shows the Lumora mind-mapping service in a window of its own.\n"
        "\n"
        "  LINK           open a page of the service: lumora://PATH?QUERY#FRAGMENT\n"
        "                 or an https:// address of one of its web hosts\n"
        "  --about        show the About dialog\n"
        "  --clear-cache  ask to clear the cache (the program then ends)\n"
        "  --verbose      write diagnostics to the day's log file and the console\n"
        "  -h, --help     show this help and end\n"
        "  --version      show the version and the browser engine's, and end\n"
        "\n"
        "When Lumora is running, the link or action goes to the running program.\n"
        "Qt's own options (such as -platform or -style) are taken as well.\n");
}

// One arg() call fills all three places, so a "%1" inside a value is not replaced in turn.
QString CommandLine::version() {
    return QStringLiteral("%1 %2\n%3\n")
        .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
             WebEngineRuntime::description());
}
