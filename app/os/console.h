#pragma once
// The console the program was started from, for help, version, errors and
// the diagnostics log.

class Console {
public:
    // On Windows the program is a window program and has no console of its
    // own: standard output and error that are not redirected go to the
    // console of the program that started it, if any. Nothing on Linux.
    static void attachToParent();
};
