#include "desktop/system_tray_helper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <optional>
#include <set>

#include "base/async.h"
#include "core/event.h"
#include "i18n/i18n.h"
#include "support/fake_tray_manager.h"
#include "support/fake_window_manager.h"
#include "support/fresh_window_helper.h"
#include "support/log_capture.h"
#include "support/process_exit_recorder.h"

namespace {
void run(QCoro::Task<> task) {
    Async::spawn(std::move(task));
    QCoreApplication::processEvents();
}

QStringList labels(const std::vector<TrayMenuItem>& menu) {
    QStringList out;
    for (const auto& item : menu) out << item.label;
    return out;
}

class SystemTrayTest : public testing::Test {
protected:
    void SetUp() override {
        I18N::updateLocale(QStringLiteral("en"));
        EventBus::onEvent(&subscriber,
                          [this](const EventNotification& n) { events.push_back(n.type); });
        view.emplace();
        SystemTrayHelper::connectIcon(&*view);
    }
    void TearDown() override { I18N::setCurrentLocale(std::nullopt); }

    void buildMenu() { run(SystemTrayHelper::setContextMenu(&*view)); }

    int idOf(const char* key) const {
        for (const auto& item : tray.menu())
            if (item.key == QLatin1String(key)) return item.id;
        ADD_FAILURE() << "no menu item " << key;
        return -1;
    }

    // Clicks a menu item as the tray reports it and lets deferred events arrive.
    void click(int id) {
        tray.clickMenuItem(id);
        QCoreApplication::processEvents();
    }

    FreshWindowHelper fresh;
    FakeTrayManager tray;
    FakeWindowManager window;
    ProcessExitRecorder exits;
    std::optional<QObject> view;  // the root view, as far as the tray sees it
    QObject subscriber;
    std::vector<EventType> events;
};

TEST_F(SystemTrayTest, InitSetsTheIconFromTheIconFile) {
    run(SystemTrayHelper::init());
    EXPECT_EQ(tray.iconPath, ":/assets/images/logo.ico");
}

// A desktop without a tray: the program runs on without the icon and says so once.
TEST_F(SystemTrayTest, WithoutATrayThereIsNoIconAndOneLogRecord) {
    tray.available = false;
    LogCapture log;
    run(SystemTrayHelper::init());
    EXPECT_EQ(tray.iconPath, QString());
    EXPECT_EQ(log.messages(LogLevel::info),
              std::vector<QString>{QStringLiteral("No system tray: running without the tray icon")});
}

TEST_F(SystemTrayTest, MenuHasFourCommandsAroundADisabledSeparatorWithDistinctIds) {
    buildMenu();
    const auto& menu = tray.menu();
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(tray.menusApplied, 1);

    const QStringList keys{"about", "show_window", "", "clear_cache", "exit_app"};
    std::set<int> ids;
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const bool separator = i == 2;
        EXPECT_EQ(menu[i].key, keys[int(i)]);
        EXPECT_EQ(menu[i].kind,
                  separator ? TrayMenuItem::Kind::separator : TrayMenuItem::Kind::normal);
        EXPECT_EQ(menu[i].disabled, separator);
        ids.insert(menu[i].id);
    }
    EXPECT_EQ(ids.size(), 5u);

    // A menu built again gets new identifiers.
    buildMenu();
    for (const auto& item : tray.menu()) EXPECT_FALSE(ids.contains(item.id));
}

TEST_F(SystemTrayTest, LabelsKeepTheLanguageOfWhenTheMenuWasBuilt) {
    buildMenu();
    I18N::updateLocale(QStringLiteral("zh_Hans"));
    EXPECT_EQ(labels(tray.menu()),
              (QStringList{"About", "Show Lumora", "", "Clear cache", "Quit"}));
}

TEST_F(SystemTrayTest, AboutAndClearCachePublishTheirEvents) {
    WindowHelper::mainWindow().shown.setValue(true);
    buildMenu();
    click(idOf("about"));
    click(idOf("clear_cache"));
    EXPECT_EQ(events, (std::vector<EventType>{EventType::about, EventType::clearCache}));
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(exits.codes.empty());
}

// Clicked while the program starts: the dialogs come once the main window has
// faded in and taken the focus, which would otherwise put it above them.
TEST_F(SystemTrayTest, AboutAndClearCacheWaitForTheMainWindowAndComeOnce) {
    buildMenu();
    click(idOf("clear_cache"));
    click(idOf("about"));
    EXPECT_TRUE(events.empty());
    WindowHelper::mainWindow().shown.setValue(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<EventType>{EventType::clearCache, EventType::about}));
    WindowHelper::mainWindow().shown.setValue(false);
    WindowHelper::mainWindow().shown.setValue(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SystemTrayTest, ShowBringsTheWindowForward) {
    buildMenu();
    click(idOf("show_window"));
    EXPECT_EQ(window.calls, QStringList{"show"});
    EXPECT_TRUE(events.empty());
}

TEST_F(SystemTrayTest, QuitEndsTheProcessWithCodeZero) {
    buildMenu();
    click(idOf("exit_app"));
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_TRUE(events.empty());
}

TEST_F(SystemTrayTest, UnknownIdentifierAndSeparatorDoNothing) {
    buildMenu();
    int unknown = 1;
    for (const auto& item : tray.menu()) unknown = std::max(unknown, item.id + 1);
    click(unknown);
    click(tray.menu()[2].id);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(exits.codes.empty());
}

TEST_F(SystemTrayTest, LeftPressShowsTheWindowRightPressPopsUpTheMenu) {
    buildMenu();
    // The tray reports no releases; building the menu alone does neither.
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(tray.popUps, 0);

    tray.pressLeft();
    EXPECT_EQ(window.calls, QStringList{"show"});
    tray.pressRight();
    EXPECT_EQ(tray.popUps, 1);

    // Gone with its view: nobody reacts any more.
    view.reset();
    tray.pressLeft();
    tray.pressRight();
    click(idOf("exit_app"));
    EXPECT_EQ(window.calls.size(), 1);
    EXPECT_EQ(tray.popUps, 1);
    EXPECT_TRUE(exits.codes.empty());
}

struct LabelCase {
    const char* locale;
    QStringList labels;
};

class TrayLabelTest : public testing::TestWithParam<LabelCase> {
protected:
    void TearDown() override { I18N::setCurrentLocale(std::nullopt); }
    FakeTrayManager tray;
    QObject view;
};

TEST_P(TrayLabelTest, LabelsAreTranslatedOrShowTheirKeys) {
    I18N::updateLocale(QString::fromLatin1(GetParam().locale));
    run(SystemTrayHelper::setContextMenu(&view));
    EXPECT_EQ(labels(tray.menu()), GetParam().labels);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TrayLabelTest,
    testing::Values(LabelCase{"en", {"About", "Show Lumora", "", "Clear cache", "Quit"}},
                    LabelCase{"zh_Hans", {"关于", "显示", "", "清除缓存", "退出"}},
                    LabelCase{"ja", {"情報", "Lumoraを表示", "", "キャッシュをクリア", "終了"}},
                    LabelCase{"de", {"About", "Show", "", "Clear cache", "Quit"}},
                    LabelCase{"zh_Hant", {"About", "Show", "", "Clear cache", "Quit"}}),
    [](const auto& info) {
        return QString::fromLatin1(info.param.locale).remove(u'_').toStdString();
    });
}  // namespace
