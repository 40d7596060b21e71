// provisioning.json as the maker might get it wrong: start-up refuses the
// file and names the key.
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/provisioning.h"
#include "support/test_env.h"

using json = nlohmann::ordered_json;
using testing::HasSubstr;

namespace {
// Feeds edited copies of a good profile to Provisioning::load and checks whether each is taken or
// refused with the right message. A test takes the JSON from localProfile(), changes a key and
// passes it to loadError(), which writes it to a temporary provisioning.json, loads it and turns a
// ProvisioningError into text. The loaded document is shared by the whole process, so the fixture
// reloads the local profile after each test. Two tests load a shipped profile straight from the
// source tree instead.
json localProfile() { return json::parse(TestEnv::readFile(TestEnv::provisioningPath()).toStdString()); }

class ProvisioningLoad : public testing::Test {
protected:
    // A case that is taken leaves its edited document in use, for example with "/apiDomain" set to
    // "localhost". Reading the local profile again keeps that from leaking into later tests of the
    // same process.
    void TearDown() override { Provisioning::load(TestEnv::provisioningPath()); }

    // The text of the load's error, or "" when the file was taken.
    std::string loadError(const json& document) {
        // The file name matters: the value tests look for "provisioning.json: " in the error, so
        // another name here would fail them.
        const QString path = dir.filePath(QStringLiteral("provisioning.json"));
        TestEnv::writeFile(path, QByteArray::fromStdString(document.dump(2)));
        try {
            Provisioning::load(path);
        } catch (const ProvisioningError& e) {
            return e.what();
        }
        return {};
    }

    QTemporaryDir dir;
};

struct BrokenCase {
    const char* name;
    // A JSON pointer. It selects the value to replace and is also expected, in quotes, in the
    // error text.
    const char* pointer;
    // Held as json rather than text so that a case can also supply a wrong type, such as the
    // number 5 for "/downloadHost".
    json value;
    const char* problem;  // "" when the file must be taken
};

class ProvisioningValues : public ProvisioningLoad, public testing::WithParamInterface<BrokenCase> {};

TEST_P(ProvisioningValues, AreCheckedWhenTheFileIsRead) {
    json document = localProfile();
    // The pointer reaches into objects and arrays alike: "/serviceDomains/1" replaces the second
    // array element, "/crypto/459/secretKey" a nested member.
    document[json::json_pointer(GetParam().pointer)] = GetParam().value;
    const std::string error = loadError(document);
    if (std::string(GetParam().problem).empty()) {
        EXPECT_EQ(error, "");
        // No error alone would not prove that the new file is in use, so the value is read back
        // from the loaded document.
        EXPECT_EQ(Provisioning::document()[json::json_pointer(GetParam().pointer)], GetParam().value);
        return;
    }
    // For shortSecret this looks for "/crypto/459/secretKey" in quotes, followed by: must be 16
    // ASCII characters (it has 8). Joining key and problem proves that the complaint belongs to
    // the edited key.
    EXPECT_THAT(error, HasSubstr(std::string("\"") + GetParam().pointer + "\" " + GetParam().problem));
    EXPECT_THAT(error, HasSubstr("provisioning.json: "));
    // The document in use stays the one read before.
    EXPECT_EQ(Provisioning::text("/apiDomain"), QStringLiteral("lumora-api.test"));
}

// Several rows sit just beside a limit: port 8443 is taken but 0 is not, and a client key fails
// with 31 digits or with a "g" as its 32nd. The non-ASCII secret has 15 ASCII characters plus one
// "ü", so its length of 16 is right and the character alone causes the refusal. The count is in
// characters, as that "ü" takes two bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Keys, ProvisioningValues,
    testing::Values(
        BrokenCase{"emptyDiscordDomain", "/discordDomain", "", "is empty"},
        BrokenCase{"emptyApiDomain", "/apiDomain", "", "is empty"},
        BrokenCase{"emptyWebHost", "/webHosts/mainland", "", "is empty"},
        BrokenCase{"emptySecret", "/crypto/459/secretKey", "", "is empty"},
        BrokenCase{"emptyCopyright", "/copyright", "", "is empty"},
        BrokenCase{"spacedWebHost", "/webHosts/international", "app .lumora.test", "is not a host name"},
        BrokenCase{"webHostWithScheme", "/webHosts/international", "https://app.lumora.test", "is not a host name"},
        BrokenCase{"webHostWithPath", "/webHosts/mainlandDev", "app.lumora.test/en", "is not a host name"},
        BrokenCase{"webHostWithEmptyLabel", "/webHosts/mainland", "app..lumora.test", "is not a host name"},
        BrokenCase{"webHostWithBadPort", "/webHosts/mainland", "app.lumora.test:0", "is not a host name"},
        BrokenCase{"webHostWithLetterPort", "/webHosts/mainland", "app.lumora.test:https", "is not a host name"},
        BrokenCase{"signInHostWithSpace", "/signInHosts/google", " accounts.google.test", "is not a host name"},
        BrokenCase{"discordDomainWithPort", "/discordDomain", "discord.test:443", "is not a host name"},
        BrokenCase{"logEndpointWithHyphenAtEnd", "/sls/endpoint", "hk.log-", "is not a host name"},
        BrokenCase{"wrongType", "/downloadHost", 5, "is missing or not text"},
        BrokenCase{"webHostWithPort", "/webHosts/international", "app.lumora.test:8443", ""},
        BrokenCase{"singleLabelHost", "/apiDomain", "localhost", ""},
        BrokenCase{"ipv4Host", "/downloadHost", "127.0.0.1:9443", ""},
        BrokenCase{"placeholderHost", "/discordDomain", "PLACEHOLDER-discord-domain", "still holds a placeholder"},
        BrokenCase{"lowerCasePlaceholderHost", "/webHosts/international", "placeholder-international-web-host",
                   "still holds a placeholder"},
        BrokenCase{"placeholderCopyright", "/copyright", "Copyright PLACEHOLDER", "still holds a placeholder"},
        BrokenCase{"placeholderServiceDomain", "/serviceDomains/1", "PLACEHOLDER-service-domain-2",
                   "still holds a placeholder"},
        BrokenCase{"placeholderAppId", "/crypto/460/appId", "Placeholder", "still holds a placeholder"},
        BrokenCase{"shortSecret", "/crypto/459/secretKey", "a1b2c3d4", "must be 16 ASCII characters (it has 8)"},
        BrokenCase{"longSecret", "/crypto/460/secretKey", "0f50962601cc5aeab", "must be 16 ASCII characters (it has 17)"},
        BrokenCase{"nonAsciiSecret", "/crypto/459/secretKey", "a1b2c3d4e5f6071\u00fc",
                   "must be 16 ASCII characters (it has 16)"},
        BrokenCase{"shortClientKey", "/clientKey", "0123456789abcdef0123456789abcde", "must be 32 hexadecimal digits"},
        BrokenCase{"clientKeyNotHex", "/clientKey", "0123456789abcdef0123456789abcdeg", "must be 32 hexadecimal digits"},
        BrokenCase{"upperCaseClientKey", "/clientKey", "0123456789ABCDEF0123456789ABCDEF", ""},
        BrokenCase{"anySixteenCharacterSecret", "/crypto/460/secretKey", "Lumora-2026-key!", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProvisioningLoad, AnEmptyServiceDomainIsRefused) {
    json document = localProfile();
    // The whole array is replaced, and the error is expected to name the array, not the element
    // "/serviceDomains/1".
    document["serviceDomains"] = json::array({"lumora-cdn.test", ""});
    EXPECT_THAT(loadError(document), HasSubstr("\"/serviceDomains\" holds an empty text"));
}

TEST_F(ProvisioningLoad, TheLocalProfileIsTaken) {
    EXPECT_NO_THROW(Provisioning::load(QStringLiteral(LUMORA_SOURCE_DIR "/provisioning/local.json")));
}

// The production profile is a form for the maker: as shipped, start-up refuses
// it before anything reaches a placeholder host or key, naming every key left.
TEST_F(ProvisioningLoad, TheProductionProfileAsShippedIsRefusedNamingEveryPlaceholder) {
    const QString path = QStringLiteral(LUMORA_SOURCE_DIR "/provisioning/production.json");
    std::string error;
    try {
        Provisioning::load(path);
    } catch (const ProvisioningError& e) {
        error = e.what();
    }
    // Start and end are pinned separately, so the keys between them may come in any order.
    EXPECT_THAT(error, testing::StartsWith(path.toStdString() + ": "));
    EXPECT_THAT(error, testing::EndsWith(" still hold placeholders"));
    for (const char* pointer :
         {"/webHosts/mainland", "/webHosts/international", "/webHosts/mainlandDev", "/webHosts/internationalDev",
          "/apiDomain", "/serviceDomains/0", "/serviceDomains/1", "/downloadHost", "/clientKey",
          "/crypto/459/secretKey", "/crypto/460/secretKey", "/sls/endpoint", "/sls/project", "/signInHosts/dingtalk",
          "/signInHosts/qq", "/signInHosts/apple", "/signInHosts/facebook", "/signInHosts/google", "/discordDomain",
          "/webview2DownloadUrl", "/copyright"})
        EXPECT_THAT(error, HasSubstr(std::string("\"") + pointer + "\"")) << pointer;
    // "/profile" must stay out of the list, which shows that the error names particular keys
    // rather than listing the whole document.
    EXPECT_THAT(error, testing::Not(HasSubstr("\"/profile\"")));
}

TEST_F(ProvisioningLoad, AWrongKeyIsNamedButNeverShown) {
    json document = localProfile();
    document["crypto"]["459"]["secretKey"] = "s3cret-short";
    const std::string error = loadError(document);
    EXPECT_THAT(error, HasSubstr("\"/crypto/459/secretKey\" must be 16 ASCII characters (it has 12)"));
    // The message may give the length, 12, but not the value. Searching for just the first six
    // characters also catches a key that is shown in part.
    EXPECT_THAT(error, testing::Not(HasSubstr("s3cret")));
}
}  // namespace
