#pragma once
// The window helper as at start-up, for the life of the object: a launch
// window not yet restored, the main window not yet shown.

#include "base/replaceable.h"
#include "desktop/window_helper.h"

class FreshWindowHelper {
public:
    FreshWindowHelper() { WindowHelper::mainWindow().shown.setValue(false); }
    ~FreshWindowHelper() { WindowHelper::mainWindow().shown.setValue(false); }
    FreshWindowHelper(const FreshWindowHelper&) = delete;
    FreshWindowHelper& operator=(const FreshWindowHelper&) = delete;

private:
    Replaceable<WindowHelper::State>::ScopedValue _state;
};
