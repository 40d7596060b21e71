#pragma once
// A main view in a window of its own, as the home screen holds it: shown,
// focused for the keyboard, and measured so that clicks land on the page's
// elements.

#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

#include "support/engine_harness.h"

class QWidget;

class PageWindow {
public:
    PageWindow(HostRecorder& host, const QString& url);
    ~PageWindow();

    // Loaded, shown and holding the keyboard focus.
    bool ready() const { return _ready; }
    MainView& view() { return *_view; }
    QWidget* window() const { return _window.get(); }
    // The middle of the first element the CSS selector finds, on the screen,
    // or a point at (x, y) percent of its box; none when there is none.
    std::optional<QPoint> pointOf(const QString& selector, double x = 50, double y = 50);

private:
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<MainView> _view;  // goes before its window
    bool _ready = false;
};
