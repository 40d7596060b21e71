#pragma once
// The main window: a small fixed launch window with the splash image while the
// web application first loads, then, once per process, the full-size main
// window, faded in.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QProperty>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

#include "base/replaceable.h"
#include "os/window_placement.h"

class QWidget;

// What others wait for in the main window's life: Qt properties that tell
// their changes by signal.
class MainWindowState : public QObject {
    Q_OBJECT

signals:
    void shownChanged(bool shown);

public:
    // True once the main window has faded in and taken the focus: a dialog
    // opened before may end up behind it.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(MainWindowState, bool, shown, false,
                                         &MainWindowState::shownChanged)
};

class WindowHelper {
public:
    static constexpr QSize kLaunchSize{600, 400};
    static constexpr QSize kMainSize{1380, 850};

    // Configures the launch window and reveals it shortly after it is ready.
    static QCoro::Task<> init();
    // Turns the launch window into the main window; only the first call acts.
    static QCoro::Task<> restoreWindow();
    // Brings the window forward (restoring it when minimised); not awaited.
    static void showWindow();
    // The launch screen's content, owned by the caller: the splash image with a
    // bar following `progress` before the first restore, a spinner after it.
    static QWidget* buildLaunchScreen(QBindable<double> progress);

    // Stores where the main window is in config.ini (nothing while it is still
    // the launch window); the orderly end calls it.
    static void keepPlacement();
    // The place stored by keepPlacement; none when absent or unreadable.
    static std::optional<WindowPlacement> keptPlacement();

    // The inner size the main window takes once it has restored: its kept
    // place's, fitted to the screens there are, else kMainSize.
    static QSize mainSize();

    static QString launchImagePath();
    static bool restored() { return _state().restored; }
    // The main window's state (MainWindowState::shown).
    static MainWindowState& mainWindow();
    // Runs `action` once the main window has faded in, at once if it has: a
    // dialog opened before would end up behind it when it takes the focus.
    // Nothing runs if `context` goes first.
    static void whenShown(QObject* context, std::function<void()> action);

    // The restored flag; a test starts over with a fresh one in place
    // (Replaceable<WindowHelper::State>::ScopedValue).
    struct State {
        bool restored = false;
    };

private:
    static State& _state();
    static QCoro::Task<> _onLaunchWindowReady();
    static void _startFadeIn();
};
