// A page's requests for devices: the user is asked once per origin and
// feature, in a dialog that opens after the engine's call has returned; the
// answer is kept in config.ini until Clear cache, and everything that is not
// the service's own page is refused without asking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/config.h"
#include "web_shell/site_permissions.h"
#include "support/config_fixture.h"
#include "support/fake_desktop_notifications.h"
#include "support/fake_permission_questions.h"

namespace {
using Resource = PermissionResourceType;
// Sends device requests to SitePermissions::decide and records the replies, with fakes in place of
// the dialog and the desktop's notifications. A request that needs the user stays unanswered until
// the test calls questions.answer(), which gives the reply and, for allow or block, stores it
// through Config. Later requests are then settled from the stored value. restartConfig() followed
// by init() stands for a new start of the program, so what survives them must have come from
// config.ini.
const QUrl kApp(QStringLiteral("https://app.lumora.test"));
const QUrl kAppPage(QStringLiteral("https://app.lumora.test/app/recents?lang=en"));

// What one request was answered, once.
struct Heard {
    // A list rather than a single value, so that a request answered twice is noticed: granted()
    // and denied() both need exactly one response, and both are false while the user has yet to
    // answer.
    std::vector<PermissionResponse> responses;
    bool granted() const { return responses.size() == 1 && responses[0].action == PermissionResponseAction::grant; }
    bool denied() const { return responses.size() == 1 && responses[0].action == PermissionResponseAction::deny; }
};

class SitePermissionsTest : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
    }
    void TearDown() override {
        // No question stays open into the next test.
        questions.closeAll();
        ConfigFixture::TearDown();
    }

    // A request and what it heard, after the events it caused have run.
    std::shared_ptr<Heard> request(QList<Resource> resources, const QUrl& origin = kApp,
                                   const QUrl& page = kAppPage) {
        // The callback keeps its own share, because the answer may come long after request() has
        // returned.
        auto heard = std::make_shared<Heard>();
        SitePermissions::decide({origin, resources, page},
                                [heard](const PermissionResponse& response) { heard->responses.push_back(response); });
        // The dialog opens from a queued event, so without this step a new question would not yet
        // be in questions.asked.
        drainEvents();
        return heard;
    }

    FakePermissionQuestions questions;
    // Declared after the fake it refers to. Members are destroyed in reverse order, so the
    // registration goes before the fake does.
    PermissionQuestions::Registration registration{questions};
    FakeDesktopNotifications desktop;
};

TEST_F(SitePermissionsTest, AsksOnceAfterTheEnginesCallAndRemembersAcrossARestart) {
    auto heard = std::make_shared<Heard>();
    // Calls decide() directly because request() drains the events, which would hide whether the
    // question opened inside the call.
    SitePermissions::decide({kApp, {Resource::microphone}, kAppPage},
                            [heard](const PermissionResponse& response) { heard->responses.push_back(response); });
    // Nothing opens inside the engine's call.
    EXPECT_TRUE(questions.asked.empty());
    drainEvents();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].message, QStringLiteral("Lumora wants to use your microphone"));
    EXPECT_EQ(questions.asked[0].allowLabel, QStringLiteral("Allow"));
    EXPECT_EQ(questions.asked[0].blockLabel, QStringLiteral("Block"));
    EXPECT_TRUE(heard->responses.empty()) << "answered before the user did";
    questions.answer(true);
    ASSERT_TRUE(heard->granted());
    EXPECT_EQ(heard->responses[0].resources, QList<Resource>{Resource::microphone});

    // Granted straight from the stored answer; the count at the end of the test confirms that no
    // second question was asked.
    EXPECT_TRUE(request({Resource::microphone})->granted());
    // The stored key is the origin, a space and the feature. The path and query of the page are
    // not part of it.
    EXPECT_THAT(readIni().toStdString(), testing::HasSubstr("[Permissions]\nhttps://app.lumora.test microphone = allow"));
    restartConfig();
    init();
    EXPECT_TRUE(request({Resource::microphone})->granted());
    EXPECT_EQ(questions.asked.size(), 1u);
}

TEST_F(SitePermissionsTest, TheAnswerIsKeptPerOriginAndFeature) {
    auto first = request({Resource::microphone});
    questions.answer(false);
    EXPECT_TRUE(first->denied());
    // A block is remembered just as an allow is, so a page cannot bring the dialog back by asking
    // again.
    EXPECT_TRUE(request({Resource::microphone})->denied());
    ASSERT_EQ(questions.asked.size(), 1u);

    // The camera of the same origin, and the microphone of another service
    // host, are questions of their own.
    auto camera = request({Resource::camera});
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[1].message, QStringLiteral("Lumora wants to use your camera"));
    questions.answer(true);
    EXPECT_TRUE(camera->granted());
    const QUrl dev(QStringLiteral("https://dev.lumora.test"));
    // Origin and page both move to the other host; a frame whose host differs from its page's
    // would be refused without a question.
    auto otherHost = request({Resource::microphone}, dev, QUrl(QStringLiteral("https://dev.lumora.test/app/recents")));
    ASSERT_EQ(questions.asked.size(), 3u);
    questions.answer(true);
    EXPECT_TRUE(otherHost->granted());
    // Allowing the microphone on the other host has not lifted the block stored for this one.
    EXPECT_TRUE(request({Resource::microphone})->denied());

    // Camera and microphone together: blocked as long as either is.
    EXPECT_TRUE(request({Resource::camera, Resource::microphone})->denied());
    EXPECT_EQ(questions.asked.size(), 3u);
}

TEST_F(SitePermissionsTest, CameraAndMicrophoneTogetherAreOneQuestionForBoth) {
    auto both = request({Resource::camera, Resource::microphone});
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].message, QStringLiteral("Lumora wants to use your camera and microphone"));
    questions.answer(true);
    EXPECT_TRUE(both->granted());
    // The joint answer is stored for each feature separately, so either one alone is now granted
    // without a further question.
    EXPECT_TRUE(request({Resource::camera})->granted());
    EXPECT_TRUE(request({Resource::microphone})->granted());
    EXPECT_EQ(questions.asked.size(), 1u);
}

TEST_F(SitePermissionsTest, OneQuestionAtATimeAndEveryWaitingRequestHearsIt) {
    auto first = request({Resource::microphone});
    auto second = request({Resource::microphone});
    auto screen = request({Resource::screen});
    // The page asked twice: one question; the screen waits its turn.
    ASSERT_EQ(questions.asked.size(), 1u);
    // One answer settles both microphone requests, and the waiting screen question opens as a
    // result, without another request.
    questions.answer(true);
    EXPECT_TRUE(first->granted());
    EXPECT_TRUE(second->granted());
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[1].message, QStringLiteral("Lumora wants to share your screen"));
    EXPECT_TRUE(screen->responses.empty());
    questions.answer(false);
    EXPECT_TRUE(screen->denied());
}

TEST_F(SitePermissionsTest, ADialogClosedWithoutAnAnswerRefusesThisTimeOnly) {
    auto first = request({Resource::notifications});
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].message, QStringLiteral("Lumora wants to show notifications"));
    // No value means that the dialog was closed without a choice, as distinct from false, which is
    // a block that would be kept.
    questions.answer(std::nullopt);
    EXPECT_TRUE(first->denied());
    auto again = request({Resource::notifications});
    // A second question proves that the refusal was not stored.
    EXPECT_EQ(questions.asked.size(), 2u);
    questions.answer(true);
    EXPECT_TRUE(again->granted());
}

TEST_F(SitePermissionsTest, NotificationsAreRefusedUnaskedWhileTheDesktopShowsNoneAndNothingIsKept) {
    desktop.canShow = false;
    EXPECT_TRUE(request({Resource::notifications})->denied());
    EXPECT_TRUE(questions.asked.empty());
    // An empty text means that no answer is stored. Had the desktop's refusal been kept as a
    // block, the user could not be asked once notifications work again.
    EXPECT_EQ(Config::getSitePermission(kApp.toString(), QStringLiteral("notifications")), QString());
    // The microphone does not depend on it.
    request({Resource::microphone});
    EXPECT_EQ(questions.asked.size(), 1u);
    // Answered here because questions open one at a time; left open, it would hold back the
    // notifications question below.
    questions.answer(true);

    desktop.canShow = true;
    auto shown = request({Resource::notifications});
    ASSERT_EQ(questions.asked.size(), 2u);
    questions.answer(true);
    EXPECT_TRUE(shown->granted());
    // A refusal of the desktop's leaves the user's answer as it was.
    desktop.canShow = false;
    // The desktop's state is checked before the stored answer is used, so even a stored "allow" is
    // refused while nothing can be shown.
    EXPECT_TRUE(request({Resource::notifications})->denied());
    EXPECT_EQ(Config::getSitePermission(kApp.toString(), QStringLiteral("notifications")), QStringLiteral("allow"));
}

TEST_F(SitePermissionsTest, ALateSecondAnswerOfTheDialogChangesNothing) {
    auto heard = request({Resource::microphone});
    ASSERT_EQ(questions.open.size(), 1u);
    // A copy of the dialog's callback, so that it can be called once more after the question has
    // been settled.
    PermissionQuestions::Answer answer = questions.open.front();
    questions.answer(false);
    answer(true);
    drainEvents();
    EXPECT_TRUE(heard->denied());
    // A fresh request reads the stored answer, so this shows that the late "allow" did not
    // overwrite the block either.
    EXPECT_TRUE(request({Resource::microphone})->denied());
}

TEST_F(SitePermissionsTest, ClearCacheForgetsTheAnswers) {
    request({Resource::microphone});
    questions.answer(true);
    // This only records the wish to clear; the answers are checked for removal after the restart
    // and init() that follow.
    ASSERT_TRUE(Config::setClearCache(true));
    restartConfig();
    init();
    EXPECT_THAT(readIni().toStdString(), testing::Not(testing::HasSubstr("microphone")));
    auto heard = request({Resource::microphone});
    EXPECT_EQ(questions.asked.size(), 2u);
    questions.answer(true);
    EXPECT_TRUE(heard->granted());
}

// Before the home screen registers its dialog, nobody can answer.
class NoDialogTest : public ConfigFixture {
protected:
    // Unlike the other fixture, this one registers no PermissionQuestions, so a request meets no
    // dialog at all.
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
    }
};

TEST_F(NoDialogTest, ServicePagesAreRefusedAndNothingIsKept) {
    auto heard = std::make_shared<Heard>();
    SitePermissions::decide({kApp, {Resource::microphone}, kAppPage},
                            [heard](const PermissionResponse& response) { heard->responses.push_back(response); });
    drainEvents();
    EXPECT_TRUE(heard->denied());
    // Nothing may be stored here, or a request made too early would block the feature after the
    // dialog becomes available.
    EXPECT_EQ(Config::getSitePermission(QStringLiteral("https://app.lumora.test"), QStringLiteral("microphone")), "");
}

struct RefusedCase {
    const char* name;
    const char* origin;
    // The address of the page on show, which can differ from the origin when the request comes
    // from a frame inside it.
    const char* page;
    Resource resource;
};

class RefusedWithoutAsking : public SitePermissionsTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWithoutAsking, AtOnce) {
    auto heard = std::make_shared<Heard>();
    SitePermissions::decide({QUrl(QString::fromUtf8(GetParam().origin)), {GetParam().resource},
                             QUrl(QString::fromUtf8(GetParam().page))},
                            [heard](const PermissionResponse& response) { heard->responses.push_back(response); });
    // Checked before any events run: these refusals are given within the call itself, whereas a
    // question would leave the request waiting.
    EXPECT_TRUE(heard->denied());
    drainEvents();
    EXPECT_TRUE(questions.asked.empty());
    // Counted again after the events have run, to catch a second, delayed reply.
    EXPECT_EQ(heard->responses.size(), 1u);
}

// Many rows change one thing about a request that would otherwise lead to a question: the scheme,
// the port, the host of frame or page, or the feature. "evil-lumora.test" ends in the same letters
// as the service's domain but has no dot before them, so it catches a comparison of endings that
// ignores label boundaries.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWithoutAsking,
    testing::Values(
        RefusedCase{"outsidePage", "https://www.outside.test", "https://www.outside.test/x", Resource::microphone},
        RefusedCase{"outsideFrameInAServicePage", "https://www.outside.test", "https://app.lumora.test/app/recents",
                    Resource::microphone},
        RefusedCase{"serviceFrameInAnOutsidePage", "https://app.lumora.test", "https://www.outside.test/x",
                    Resource::camera},
        RefusedCase{"otherServiceHostsFrame", "https://dev.lumora.test", "https://app.lumora.test/app/recents",
                    Resource::camera},
        RefusedCase{"signInProvider", "https://accounts.google.test", "https://accounts.google.test/o/oauth2",
                    Resource::microphone},
        RefusedCase{"plainHttp", "http://app.lumora.test", "http://app.lumora.test/app/recents", Resource::microphone},
        RefusedCase{"otherPort", "https://app.lumora.test:8443", "https://app.lumora.test:8443/app",
                    Resource::microphone},
        RefusedCase{"lookalikeHost", "https://evil-lumora.test", "https://evil-lumora.test/", Resource::microphone},
        // Granted, the engine's position source never answers: refused at once.
        RefusedCase{"location", "https://app.lumora.test", "https://app.lumora.test/app/recents",
                    Resource::geolocation},
        RefusedCase{"otherFeature", "https://app.lumora.test", "https://app.lumora.test/app/recents",
                    Resource::other}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
