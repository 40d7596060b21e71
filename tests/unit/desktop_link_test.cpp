// Links from the desktop: lumora: links lead to the home page's host with
// their path, query and fragment kept as written; https addresses of the
// service's web hosts stay themselves; everything else is refused.
#include "desktop/desktop_link.h"

#include <gtest/gtest.h>

namespace {
const QUrl kHome(QStringLiteral("https://app.lumora.test/app/recents?apptype=lumora-win&lang=en"));

struct LinkCase {
    const char* name;
    QString text;
    const char* address;  // "" when refused
};

class DesktopLinkResolve : public testing::TestWithParam<LinkCase> {};

TEST_P(DesktopLinkResolve, OpensOnlyPagesOfTheService) {
    const auto resolved = DesktopLink::resolve(GetParam().text, kHome);
    const std::string expected = GetParam().address;
    if (expected.empty()) {
        EXPECT_FALSE(resolved.address) << resolved.address->toString().toStdString();
        EXPECT_FALSE(resolved.refusal.isEmpty());
    } else {
        ASSERT_TRUE(resolved.address) << resolved.refusal.toStdString();
        EXPECT_EQ(resolved.address->toString(QUrl::FullyEncoded).toStdString(), expected);
    }
}

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopLinkResolve,
    testing::Values(
        LinkCase{"MapPage", text("lumora://app/docs/Ab12?from=mail&x=%20y#node-7"),
                 "https://app.lumora.test/app/docs/Ab12?from=mail&x=%20y#node-7"},
        // The first part of the path is no host name: its case stays.
        LinkCase{"PathKeepsItsCase", text("lumora://App/Docs/Ab12"), "https://app.lumora.test/App/Docs/Ab12"},
        LinkCase{"SchemeInCapitals", text("LUMORA://app/docs/a"), "https://app.lumora.test/app/docs/a"},
        LinkCase{"ThreeSlashes", text("lumora:///app/docs/a"), "https://app.lumora.test/app/docs/a"},
        LinkCase{"NonAsciiPath", text("lumora://app/docs/a?title=思维"),
                 "https://app.lumora.test/app/docs/a?title=%E6%80%9D%E7%BB%B4"},
        LinkCase{"AtSignStaysInThePath", text("lumora://@evil.test/x"), "https://app.lumora.test/@evil.test/x"},
        LinkCase{"DotsThatStayWithin", text("lumora://app/x/../docs/a"), "https://app.lumora.test/app/x/../docs/a"},
        LinkCase{"ServiceWebAddress", text("https://app.lumora.test/app/docs/a?b=1#c"),
                 "https://app.lumora.test/app/docs/a?b=1#c"},
        LinkCase{"OtherServiceWebHost", text("https://cn.lumora.test/app/docs/a"), "https://cn.lumora.test/app/docs/a"},
        LinkCase{"ForeignHost", text("https://evil.test/app/docs/a"), ""},
        LinkCase{"HostThatOnlyEndsLikeTheService", text("https://app.lumora.test.evil.test/"), ""},
        LinkCase{"UserInfo", text("https://user@app.lumora.test/app/docs/a"), ""},
        LinkCase{"OtherPort", text("https://app.lumora.test:8443/app/docs/a"), ""},
        LinkCase{"PlainHttp", text("http://app.lumora.test/app/docs/a"), ""},
        LinkCase{"Script", text("javascript:alert(1)"), ""},
        LinkCase{"File", text("file:///etc/passwd"), ""},
        LinkCase{"OwnSchemeWithoutSlashes", text("lumora:app/docs/a"), ""},
        LinkCase{"ClimbsAboveTheRoot", text("lumora://../../etc/passwd"), ""},
        LinkCase{"ClimbsEncoded", text("lumora://app/%2e%2e/%2E%2E/x"), ""},
        LinkCase{"ClimbsWithBackslashes", text("https://app.lumora.test/..\\..\\x"), ""},
        LinkCase{"LineBreak", text("lumora://app/docs/a\nshow"), ""},
        LinkCase{"Empty", QString(), ""},
        LinkCase{"NotAnAddress", text("app/docs/a"), ""},
        // A sign-in's end comes from the provider inside a view, never from a link.
        LinkCase{"SignInEnd", text("lumora://app/recents?state=xyz&action=login"), ""},
        LinkCase{"OverTheLimit", text("lumora://app/docs/a?q=") + QString(8192, u'x'), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopLink, LongestLinkIsOpened) {
    const QString prefix = QStringLiteral("lumora://app/docs/a?q=");
    const QString longest = prefix + QString(DesktopLink::kMaxLength - prefix.size(), u'x');
    ASSERT_EQ(longest.size(), DesktopLink::kMaxLength);
    EXPECT_TRUE(DesktopLink::resolve(longest, kHome).address);
    EXPECT_FALSE(DesktopLink::resolve(longest + u'x', kHome).address);
}

TEST(DesktopLink, OwnLinksFollowTheHomePagesHostAndPort) {
    const auto resolved =
        DesktopLink::resolve(QStringLiteral("lumora://app/docs/a"), QUrl(QStringLiteral("https://dev.lumora.test/app/recents")));
    ASSERT_TRUE(resolved.address);
    EXPECT_EQ(resolved.address->toString(), QStringLiteral("https://dev.lumora.test/app/docs/a"));
}

}  // namespace
