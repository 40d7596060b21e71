// The launch window at 30% and the main window once restored.

#include <QProperty>
#include <QVBoxLayout>
#include <QWidget>

#include "base/async.h"
#include "desktop/window_helper.h"
#include "os/window_manager.h"
#include "scene.h"

using namespace std::chrono_literals;

namespace {
// Replaces all that the window shows. The window becomes the parent of the content, and the next
// call deletes it, so pointers to earlier content are dead after that.
void setContent(QWidget* content) {
    QWidget* window = WindowManager::instance().window();
    if (!window->layout()) new QVBoxLayout(window);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    // takeAt() hands the item over without deleting it or its widget, so both are deleted here; it
    // returns null once the layout is empty.
    while (QLayoutItem* item = window->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    window->layout()->addWidget(content);
}

// Lives at namespace scope because the launch screens are given its address.
QProperty<double> progress{0.3};

const SceneRegistration window("window", [](QDir out) -> QCoro::Task<> {
    co_await WindowHelper::init();
    setContent(WindowHelper::buildLaunchScreen(&progress));
    co_await Shot::settle(800ms);  // past the launch reveal
    Shot::saveWidget(WindowManager::instance().window(), out, QStringLiteral("launch_screen_30"));

    progress.setValue(1.0);
    co_await WindowHelper::restoreWindow();
    auto* page = new QWidget();
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::white));
    setContent(page);
    co_await Shot::settle(1s);  // past the fade-in
    Shot::saveScreen(out, QStringLiteral("main_window_restored"));

    // A later reload shows only the spinner over the page.
    auto* reload = WindowHelper::buildLaunchScreen(&progress);
    // The overlay is not in a layout, so it needs its size set by hand and its own show() call,
    // the page being visible already.
    reload->setParent(page);
    reload->setGeometry(page->rect());
    reload->show();
    co_await Shot::settle(300ms);
    Shot::saveWidget(WindowManager::instance().window(), out, QStringLiteral("main_window_reload"));
});
}  // namespace
