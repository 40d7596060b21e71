// The build's check of the provisioning file it copies (app/check_provisioning.cmake):
// a file that still holds placeholders stops the build, naming the file and
// every key; the maker's filled-in file and the local profile pass.
#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/installation.h"
#include "support/test_env.h"

using json = nlohmann::ordered_json;
using testing::HasSubstr;

namespace {
// The check as the build runs it on `file`.
Installation::ToolResult check(const QString& file) {
    // CMake reads its arguments in order, so -DFILE has to stand before -P for the script to see
    // the variable.
    return Installation::run(QStringLiteral(LUMORA_CMAKE_COMMAND),
                             {QStringLiteral("-DFILE=") + file, QStringLiteral("-P"),
                              QStringLiteral(LUMORA_SOURCE_DIR "/app/check_provisioning.cmake")});
}

// CMake wraps its messages; the words are compared without the breaks.
std::string unwrapped(const QString& output) { return output.simplified().toStdString(); }

// Parsed afresh for each call, so a test can change its copy freely.
json localProfile() { return json::parse(TestEnv::readFile(TestEnv::provisioningPath()).toStdString()); }

TEST(ProvisioningCheck, TheProductionProfileAsShippedStopsTheBuildNamingEveryKey) {
    const QString file = QStringLiteral(LUMORA_SOURCE_DIR "/provisioning/production.json");
    const auto result = check(file);
    EXPECT_NE(result.exitCode, 0);
    const std::string output = unwrapped(result.output);
    EXPECT_THAT(output, HasSubstr(file.toStdString() + " still holds placeholders in "));
    // Keys are JSON pointers, with list entries named one by one by their index. The quotes
    // matter: without them "/webHosts/mainland" would also be found inside
    // "/webHosts/mainlandDev".
    for (const char* pointer :
         {"/webHosts/mainland", "/webHosts/international", "/webHosts/mainlandDev", "/webHosts/internationalDev",
          "/apiDomain", "/serviceDomains/0", "/serviceDomains/1", "/downloadHost", "/clientKey",
          "/crypto/459/secretKey", "/crypto/460/secretKey", "/sls/endpoint", "/sls/project", "/signInHosts/dingtalk",
          "/signInHosts/qq", "/signInHosts/apple", "/signInHosts/facebook", "/signInHosts/google", "/discordDomain",
          "/webview2DownloadUrl", "/copyright"})
        EXPECT_THAT(output, HasSubstr(std::string("\"") + pointer + "\"")) << pointer;
    EXPECT_THAT(output, HasSubstr("-DLUMORA_PROVISIONING_FILE=")) << "says how to give the maker's file";
}

TEST(ProvisioningCheck, TheLocalProfilePasses) {
    const auto result = check(TestEnv::provisioningPath());
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

// One change to the local profile and what the check should say about it. The pointer and the
// named key are separate because a changed file may still pass.
struct MakerFile {
    const char* name;
    const char* pointer;  // "" leaves the local profile as it is
    json value;
    const char* named;    // the key the check names; "" when the file passes
};

class ProvisioningCheckOfAMakersFile : public testing::TestWithParam<MakerFile> {};

TEST_P(ProvisioningCheckOfAMakersFile, NamesWhatIsLeft) {
    QTemporaryDir dir;
    json document = localProfile();
    // Writing through a JSON pointer creates a missing key, which is how the "/extra" cases add
    // members that the profile does not have. Everything else stays valid, so only this value can
    // stop the build.
    if (*GetParam().pointer) document[json::json_pointer(GetParam().pointer)] = GetParam().value;
    const QString file = dir.filePath(QStringLiteral("maker.json"));
    TestEnv::writeFile(file, QByteArray::fromStdString(document.dump(2)));
    const auto result = check(file);
    if (!*GetParam().named) {
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return;
    }
    EXPECT_NE(result.exitCode, 0);
    // The closing quote and full stop follow the key directly, so the match also proves that no
    // second key is listed.
    EXPECT_THAT(unwrapped(result.output),
                HasSubstr(file.toStdString() + " still holds placeholders in \"" + GetParam().named + "\"."));
}

// The word is found in upper, lower or mixed case and anywhere in a text, as in
// "cdn.PlaceHolder.example". Unknown keys are searched too, but a number is not. In a JSON pointer
// ~1 stands for a slash, so "/extra~1note" is the single key "extra/note", and the message keeps
// the escaped form.
INSTANTIATE_TEST_SUITE_P(
    Files, ProvisioningCheckOfAMakersFile,
    testing::Values(MakerFile{"FilledIn", "", nullptr, ""},
                    MakerFile{"LowerCaseHost", "/webHosts/international", "placeholder-international-web-host",
                              "/webHosts/international"},
                    MakerFile{"InAList", "/serviceDomains/1", "cdn.PlaceHolder.example", "/serviceDomains/1"},
                    MakerFile{"KeyWithASlash", "/extra~1note", "PLACEHOLDER", "/extra~1note"},
                    MakerFile{"NumbersAreNotTexts", "/extra", 5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProvisioningCheck, AFileThatIsNotJsonStopsTheBuild) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("maker.json"));
    // Breaks off after the colon, so the parser meets the end of the file where a value should be.
    TestEnv::writeFile(file, "{ \"apiDomain\": ");
    const auto result = check(file);
    EXPECT_NE(result.exitCode, 0);
    // The message must name the file and the malformed JSON, not report placeholders.
    EXPECT_THAT(unwrapped(result.output), HasSubstr(file.toStdString() + ": malformed JSON"));
}
}  // namespace
