#include "engine/engine_color_scheme.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QStyleHints>
#include <QtGlobal>

void EngineColorScheme::preferDark(bool dark) {
    if (!dark) return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8's engine gives pages the application's scheme, whatever the switch says.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::styleHints()->setColorScheme(Qt::ColorScheme::Dark);
#endif
    // The engine reads its switches from here when it starts; this one makes
    // the engine's own theme dark, which pages see as their preferred scheme.
    static constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    static constexpr char kSwitch[] = "--force-dark-mode";
    QByteArray flags = qgetenv(kFlags);
    if (flags.split(' ').contains(kSwitch)) return;
    if (!flags.isEmpty()) flags += ' ';
    qputenv(kFlags, flags + kSwitch);
}
