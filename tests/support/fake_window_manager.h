#pragma once
// A window manager that records each call as text ("setSize(1380x850)") and
// holds the ready callback until the test says the window is ready. Installed
// for the life of the object.

#include <QStringList>
#include <optional>

#include "os/window_manager.h"

class FakeWindowManager : public WindowManager {
public:
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options, ReadyCallback callback) override;
    QCoro::Task<> setResizable(bool resizable) override;
    QCoro::Task<> setMinimizable(bool minimizable) override;
    QCoro::Task<> setMaximizable(bool maximizable) override;
    QCoro::Task<> setOpacity(double opacity) override;
    QCoro::Task<> setSize(QSize size) override;
    QCoro::Task<> setMinimumSize(QSize size) override;
    QCoro::Task<> center() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> show() override;
    std::optional<WindowPlacement> placement() override { return currentPlacement; }
    QCoro::Task<> setPlacement(WindowPlacement placement) override;
    QWidget* window() override { return nullptr; }

    // Runs the callback given to waitUntilReadyToShow.
    void becomeReady();

    QStringList calls;
    std::optional<WindowOptions> readyOptions;
    std::vector<double> opacities;
    // What placement() answers.
    std::optional<WindowPlacement> currentPlacement;

private:
    QCoro::Task<> record(QString call);
    ReadyCallback _ready;
    Replaceable<WindowManager>::Scoped _inPlace{*this};
};
