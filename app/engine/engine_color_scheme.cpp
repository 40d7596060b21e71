#include "engine/engine_color_scheme.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

void EngineColorScheme::preferDark(bool dark) {
    if (!dark) return;
    // The engine reads its switches from here when it starts; this one makes
    // the engine's own theme dark, which pages see as their preferred scheme.
    static constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8's engine no longer takes its theme's scheme for the pages'.
    static constexpr char kSwitch[] = "--blink-settings=preferredColorScheme=0";
#else
    static constexpr char kSwitch[] = "--force-dark-mode";
#endif
    QByteArray flags = qgetenv(kFlags);
    if (flags.split(' ').contains(kSwitch)) return;
    if (!flags.isEmpty()) flags += ' ';
    qputenv(kFlags, flags + kSwitch);
}
