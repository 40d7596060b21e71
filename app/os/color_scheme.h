#pragma once
// Light or dark, as the desktop prefers it, chosen once at start-up: the web
// pages and the program's own screens follow the choice until the next
// start.

#include <QColor>
#include <QString>
#include <optional>

enum class ColorScheme { light, dark };

class ColorSchemes {
public:
    // "light" or "dark" override the desktop; anything else follows it.
    static ColorScheme choose(const QString& configured);
    // The one chosen; light before any choice.
    static ColorScheme current();

    // The desktop's: the settings portal's answer where one answers with a
    // preference, else a GTK theme whose name ends in "-dark", else light.
    static ColorScheme desktop();
    // org.freedesktop.appearance color-scheme: 1 prefers dark, 2 light, 0 none.
    static std::optional<ColorScheme> fromPortalValue(uint value);
    static std::optional<ColorScheme> fromGtkThemeName(const QString& name);

    // The program's own screens in the chosen scheme.
    struct Colors {
        QColor background;
        QColor text;
        QColor secondaryText;
    };
    static Colors colors();

private:
    static std::optional<ColorScheme> _portal();
    static std::optional<ColorScheme> _gtkTheme();
};
