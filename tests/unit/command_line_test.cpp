// The command line after Qt has taken its own options: help and version win,
// one link or one tray action, anything unknown is an error with one line,
// and the engine's arguments are left alone.
#include "desktop/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Action = CommandLine::Action;
using Kind = InstanceRequest::Kind;

struct ParseCase {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    InstanceRequest request;
    const char* error = "";
    bool verbose = false;
};

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheActionTheRequestAndTheError) {
    QStringList arguments{QStringLiteral("lumora")};
    for (const char* argument : GetParam().arguments) arguments << QString::fromUtf8(argument);
    const CommandLine line = CommandLine::parse(arguments);
    EXPECT_EQ(line.action, GetParam().action);
    EXPECT_EQ(line.request, GetParam().request);
    EXPECT_EQ(line.error.toStdString(), GetParam().error);
    EXPECT_EQ(line.verbose, GetParam().verbose);
}

const InstanceRequest kShow{};
InstanceRequest link(const char* text) { return {Kind::openLink, QString::fromUtf8(text)}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    testing::Values(
        ParseCase{"Nothing", {}, Action::run, kShow},
        ParseCase{"Help", {"--help"}, Action::help, kShow},
        ParseCase{"ShortHelp", {"-h"}, Action::help, kShow},
        ParseCase{"Version", {"--version"}, Action::version, kShow},
        ParseCase{"HelpAfterALink", {"lumora://app/docs/a", "--help"}, Action::help, link("lumora://app/docs/a")},
        ParseCase{"Link", {"lumora://app/docs/a1?x=1#n"}, Action::run, link("lumora://app/docs/a1?x=1#n")},
        ParseCase{"WebAddress", {"https://app.lumora.test/app/docs/a1"}, Action::run,
                  link("https://app.lumora.test/app/docs/a1")},
        // Whatever the text, it is the link: the program that opens it judges it.
        ParseCase{"LinkThatLooksLikeAnOptionAfterTheEnd", {"--", "-x"}, Action::run, link("-x")},
        ParseCase{"About", {"--about"}, Action::run, {Kind::about, {}}},
        ParseCase{"ClearCache", {"--clear-cache"}, Action::run, {Kind::clearCache, {}}},
        ParseCase{"EngineArgumentsAreTheEngines", {"--webEngineArgs", "--remote-debugging-port=9222"}, Action::run,
                  kShow},
        // Diagnostics go with any link or action, and are no link themselves.
        ParseCase{"Verbose", {"--verbose"}, Action::run, kShow, "", true},
        ParseCase{"VerboseWithALink", {"lumora://app/docs/a", "--verbose"}, Action::run, link("lumora://app/docs/a"),
                  "", true},
        ParseCase{"VerboseWithAbout", {"--verbose", "--about"}, Action::run, {Kind::about, {}}, "", true},
        ParseCase{"VerboseAfterTheEndIsALink", {"--", "--verbose"}, Action::run, link("--verbose")},
        ParseCase{"VerboseInTheEnginesArguments", {"--webEngineArgs", "--verbose"}, Action::run, kShow},
        ParseCase{"UnknownOption", {"--bogus"}, Action::error, kShow, "unknown option '--bogus'"},
        ParseCase{"UnknownShortOption", {"-x"}, Action::error, kShow, "unknown option '-x'"},
        ParseCase{"TwoLinks", {"lumora://a", "lumora://b"}, Action::error, kShow,
                  "one link or action at a time"},
        ParseCase{"LinkAndAbout", {"lumora://a", "--about"}, Action::error, kShow,
                  "one link or action at a time"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineEarly, FindsHelpAndVersionBeforeTheApplicationExists) {
    const auto early = [](std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "lumora");
        return CommandLine::early(int(arguments.size()), const_cast<char**>(arguments.data()));
    };
    EXPECT_EQ(early({"--version"}), Action::version);
    EXPECT_EQ(early({"-platform", "offscreen", "--help"}), Action::help);
    EXPECT_EQ(early({}), std::nullopt);
    EXPECT_EQ(early({"lumora://app/docs/a"}), std::nullopt);
    // What follows these is a link or the engine's, never our option.
    EXPECT_EQ(early({"--", "--help"}), std::nullopt);
    EXPECT_EQ(early({"--webEngineArgs", "--version"}), std::nullopt);
}

TEST(CommandLineTexts, UsageNamesEveryOptionAndVersionTheProgram) {
    const QString usage = CommandLine::usage();
    for (const char* option : {"--help", "--version", "--about", "--clear-cache", "--verbose", "lumora://"})
        EXPECT_TRUE(usage.contains(QString::fromLatin1(option))) << option;
    // The program, then its engine (the installed package's test reads the engine's line).
    const QStringList version = CommandLine::version().split(u'\n');
    ASSERT_EQ(version.size(), 3) << CommandLine::version().toStdString();
    EXPECT_EQ(version[0], QStringLiteral(LUMORA_APP_NAME " " LUMORA_APP_VERSION));
    EXPECT_TRUE(version[1].startsWith(u"Qt WebEngine ")) << version[1].toStdString();
    EXPECT_EQ(version[2], QString());
}

}  // namespace
