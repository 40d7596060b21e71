#include "platform/window_manager.h"

#include "platform/qt_window_manager.h"

namespace {
WindowManager*& replacement() {
    static WindowManager* manager = nullptr;
    return manager;
}
}  // namespace

WindowManager& WindowManager::instance() {
    if (replacement()) return *replacement();
    // Never destroyed: its window goes with the application object.
    static auto* real = new QtWindowManager();
    return *real;
}

void WindowManager::setInstance(WindowManager* manager) { replacement() = manager; }
