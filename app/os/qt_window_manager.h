#pragma once
// The window manager on Qt: one top-level QWidget, created on first use.
// Closing it ends the program (ProcessExit); once it is deleted, no new one
// is made.

#include <QPointer>
#include <QWidget>

#include "os/window_manager.h"

class QtWindowManager : public WindowManager {
public:
    ~QtWindowManager() override { delete _window; }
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
    std::optional<WindowPlacement> placement() override;
    QCoro::Task<> setPlacement(WindowPlacement placement) override;
    QWidget* window() override { return _window; }

private:
    QWidget& _ensureWindow();
    void _applySizeLimits();
    void _setWindowFlag(Qt::WindowType flag, bool on);

    QPointer<QWidget> _window;
    bool _created = false;
    bool _resizable = true;
    QSize _minimumSize;
};
