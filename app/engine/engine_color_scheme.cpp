#include "engine/engine_color_scheme.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

void EngineColorScheme::preferDark(bool dark) {
    if (!dark) return;
    // The engine reads its switches from here when it starts; this one makes
    // the engine's own theme dark, which pages see as their preferred scheme.
    static constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    static constexpr char kSwitch[] = "--force-dark-mode";
    QByteArray flags = qgetenv(kFlags);
    if (flags.split(' ').contains(kSwitch)) return;
    if (!flags.isEmpty()) flags += ' ';
    qputenv(kFlags, flags + kSwitch);
}
