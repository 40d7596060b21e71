// A start while the service cannot be reached: the main window shows the
// program's own notice in the program's language (with its orange Retry
// button painted, not the engine's error page), and once the service is up
// again the home page loads by itself, without a click.
#include <QDate>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

using namespace std::chrono_literals;

namespace {
class Unreachable : public Journey {
protected:
    QString logText() const {
        const QDate today = QDate::currentDate();
        const QString name = QStringLiteral("%1-%2-%3.log").arg(today.year()).arg(today.month()).arg(today.day());
        return QString::fromUtf8(TestEnv::readFile(program->file(QStringLiteral("logs/") + name)));
    }
    // Starts the program with the service stopped and waits for its notice.
    void startWithoutTheService(const QByteArray& language) {
        sim.reset();
        TestEnv::writeFile(program->file(QStringLiteral("config.ini")),
                           "[Main]\nDiagnostics = true\n" + (language.isEmpty() ? QByteArray() : "Language = " + language + "\n"));
        program->start();
        ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("notice shown: ")); }, 60s, 200ms))
            << logText().toStdString();
    }
    // How many pixels of the Retry button's orange the main window shows.
    int orangePixels() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("screen.png"));
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        const QImage screen(file);
        const QRect area = XDesktop::geometry(mainWindow()) & screen.rect();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                if (screen.pixel(x, y) == qRgb(0xf5, 0x7c, 0x00)) ++count;
        return count;
    }
};

TEST_F(Unreachable, NoticeThenTheHomePageByItselfOnceTheServiceIsBack) {
    startWithoutTheService({});
    if (HasFatalFailure()) return;
    // The failure is logged as ever, and the notice says so in English.
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("onReceivedError: ")) && log.contains(QStringLiteral("ERR_CONNECTION_REFUSED")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("notice shown: The Lumora service cannot be reached."))) << log.toStdString();
    // In the main window, which took the launch window's place.
    EXPECT_TRUE(waitUntil([&] { return XDesktop::geometry(mainWindow()).width() >= 1380; }, 10s, 100ms));
    EXPECT_TRUE(waitUntil([&] { return orangePixels() > 200; }, 10s, 500ms)) << "no Retry button on the screen";

    sim = std::make_unique<ServiceSim>();
    // The page is tried again by itself: no click, no key.
    waitForShown("recent", 90s);
    waitForShown("starred");
    EXPECT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("the service is reached again")); }, 10s));
    EXPECT_TRUE(logText().contains(QStringLiteral("notice hidden: ")));
    EXPECT_TRUE(waitUntil([&] { return orangePixels() == 0; }, 10s, 500ms)) << "the notice stays over the page";
}

TEST_F(Unreachable, NoticeInTheProgramsLanguage) {
    startWithoutTheService("German");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(logText().contains(QStringLiteral("notice shown: Der Lumora-Dienst ist nicht erreichbar.")))
        << logText().toStdString();
    program->stop();
}
}  // namespace
