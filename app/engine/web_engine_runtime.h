#pragma once
// The browser engine installed beside the program: whether its helper
// process can be found, its Chromium version, and the URL schemes it must
// know before the application object exists.

#include <QString>
#include <optional>

class WebEngineRuntime {
public:
    // Where the engine looks for its helper process.
    static QString helperProcessPath();
    // The engine's Chromium version; none when the helper process is missing.
    static std::optional<QString> version();
    // The engine the program runs on, as a supporter needs it: "Qt WebEngine
    // 6.8.2 (Chromium 122.0.6261.171, security patches of 132.0.6834.111)".
    // The library's own answer, so it needs no helper process and starts nothing.
    static QString description();
    // Called by main before the application object is made.
    static void registerUrlSchemes();
};
