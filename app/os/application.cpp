#include "os/application.h"

namespace {
LumoraApplication::ErrorHook& uiHook() {
    static LumoraApplication::ErrorHook hook;
    return hook;
}
}  // namespace

LumoraApplication::LumoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool LumoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!uiHook()) throw;
        uiHook()(std::current_exception());
        return false;
    }
}

void LumoraApplication::setUiErrorHook(ErrorHook hook) { uiHook() = std::move(hook); }
