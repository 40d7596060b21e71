// The microphone as a person meets it in the program, with a fake device:
// the program's own question comes once, and the answer holds after a
// restart; a blocked microphone brings the page's notice.
#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The page's alert is a dialog of the program's own, titled like its others.
const QString kAlert = QStringLiteral("^Lumora$");

class Permissions : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        program->setEnvironment(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                                qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") +
                                    QStringLiteral(" --use-fake-device-for-media-stream"));
    }

    // Ctrl+M in the page (a voice note) and, when `key` is given, the
    // question answered with it; the page's note of the outcome.
    std::string voiceNote(const std::optional<QString>& key) {
        sim->clearRequests();
        XDesktop::key(mainWindow(), {QStringLiteral("ctrl+m")});
        if (key) closeDialog(QStringLiteral("^Lumora$"), *key);
        const auto record = sim->waitForRequest([](const auto& r) { return note(r, "microphone").has_value(); }, 20s);
        if (record.is_null()) return "no note";
        return note(record, "microphone")->value("result", "");
    }
    static std::optional<Json> note(const ServiceSim::Record& record, const std::string& event) {
        if (record["method"] != "POST" || record["path"] != "/app/events") return std::nullopt;
        const auto body = Json::parse(record["body"].get<std::string>(), nullptr, false);
        if (!body.is_object() || body.value("event", "") != event) return std::nullopt;
        return body;
    }
    bool noticeShown() {
        return !sim->waitForRequest([](const auto& r) { return note(r, "microphoneNotice").has_value(); }, 10s)
                    .is_null();
    }
    // A second question would be a window of the program besides the main one.
    bool onlyTheMainWindow() {
        runEventLoopFor(500ms);
        return XDesktop::windowsNamed(mainWindowTitle(), program->pid()).size() == 1;
    }
};

TEST_F(Permissions, MicrophoneIsAskedOnceAndTheAnswerHoldsAfterARestart) {
    program->start();
    waitForShown("recent");
    // Block is the default button: Tab goes to Allow.
    ASSERT_EQ(voiceNote(QStringLiteral("Tab space")), "granted");
    EXPECT_EQ(voiceNote(std::nullopt), "granted");
    EXPECT_TRUE(onlyTheMainWindow());
    EXPECT_NE(ini().indexOf(QStringLiteral("[Permissions]\nhttps://app.lumora.test microphone = allow")), -1) << ini().toStdString();

    program->stop();
    ASSERT_TRUE(program->waitForExit());
    program->start();
    waitForShown("recent");
    EXPECT_EQ(voiceNote(std::nullopt), "granted");
    EXPECT_TRUE(onlyTheMainWindow());
}

TEST_F(Permissions, ABlockedMicrophoneBringsTheNoticeAndIsNotAskedAgain) {
    program->start();
    waitForShown("recent");
    ASSERT_EQ(voiceNote(QStringLiteral("Return")), "NotAllowedError");
    // The host's notice comes in an alert; the page's own note of it may
    // wait until the alert is closed, as its page does.
    closeDialog(kAlert, QStringLiteral("Return"));
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(voiceNote(std::nullopt), "NotAllowedError");
    closeDialog(kAlert, QStringLiteral("Return"));
    EXPECT_TRUE(noticeShown());
    EXPECT_TRUE(onlyTheMainWindow());
}

}  // namespace
