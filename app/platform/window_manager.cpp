#include "platform/window_manager.h"

#include "platform/qt_window_manager.h"

WindowManager& WindowManager::instance() {
    if (WindowManager* replacement = Replaceable<WindowManager>::replacement()) return *replacement;
    // Never destroyed: its window goes with the application object.
    static auto* real = new QtWindowManager();
    return *real;
}
