#include "os/console.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <cstdio>
#include <windows.h>
#endif

void Console::attachToParent() {
#ifdef Q_OS_WIN
    // A stream redirected to a file or a pipe already has a handle; keep it.
    const auto unset = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    const bool outFree = unset(STD_OUTPUT_HANDLE);
    const bool errFree = unset(STD_ERROR_HANDLE);
    if ((!outFree && !errFree) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* stream = nullptr;
    if (outFree) freopen_s(&stream, "CONOUT$", "w", stdout);
    if (errFree) freopen_s(&stream, "CONOUT$", "w", stderr);
#endif
}
