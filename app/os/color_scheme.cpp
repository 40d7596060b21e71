#include "os/color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
ColorScheme& chosen() {
    static ColorScheme scheme = ColorScheme::light;
    return scheme;
}

// A portal that is slow to start does not hold up the program.
constexpr int kPortalTimeoutMs = 1000;

QVariant unwrapped(QVariant value) {
    // Read answers a variant inside a variant; ReadOne one variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
}  // namespace

ColorScheme ColorSchemes::choose(const QString& configured) {
    const QString value = configured.trimmed().toLower();
    if (value == u"dark") chosen() = ColorScheme::dark;
    else if (value == u"light") chosen() = ColorScheme::light;
    else chosen() = desktop();
    return chosen();
}

ColorScheme ColorSchemes::current() { return chosen(); }

ColorScheme ColorSchemes::desktop() {
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0 ? ColorScheme::dark
                                                                                  : ColorScheme::light;
#else
    if (const auto portal = _portal()) return *portal;
    return _gtkTheme().value_or(ColorScheme::light);
#endif
}

std::optional<ColorScheme> ColorSchemes::fromPortalValue(uint value) {
    if (value == 1) return ColorScheme::dark;
    if (value == 2) return ColorScheme::light;
    return std::nullopt;
}

std::optional<ColorScheme> ColorSchemes::fromGtkThemeName(const QString& name) {
    // GTK_THEME may name a variant after a colon: "Adwaita:dark".
    const QString theme = name.trimmed().toLower();
    if (theme.isEmpty()) return std::nullopt;
    return theme.endsWith(u"-dark") || theme.endsWith(u":dark") ? ColorScheme::dark : ColorScheme::light;
}

std::optional<ColorScheme> ColorSchemes::_portal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
    const QVariantList arguments{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")};
    // ReadOne is the newer portal's; older ones have only Read.
    for (const QString method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, settings, method);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            bool number = false;
            const uint value = unwrapped(reply.arguments().first()).toUInt(&number);
            return number ? fromPortalValue(value) : std::nullopt;
        }
        if (reply.errorName() != u"org.freedesktop.DBus.Error.UnknownMethod") return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ColorScheme> ColorSchemes::_gtkTheme() {
    if (const auto fromEnvironment = fromGtkThemeName(qEnvironmentVariable("GTK_THEME"))) return fromEnvironment;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString version : {QStringLiteral("gtk-4.0"), QStringLiteral("gtk-3.0")}) {
        const QSettings file(QDir(config).filePath(version + QStringLiteral("/settings.ini")), QSettings::IniFormat);
        if (file.value(QStringLiteral("Settings/gtk-application-prefer-dark-theme")).toString() == u"1" ||
            file.value(QStringLiteral("Settings/gtk-application-prefer-dark-theme")).toString() == u"true")
            return ColorScheme::dark;
        if (const auto named = fromGtkThemeName(file.value(QStringLiteral("Settings/gtk-theme-name")).toString()))
            return named;
    }
    return std::nullopt;
}

ColorSchemes::Colors ColorSchemes::colors() {
    if (current() == ColorScheme::dark) return {QColor(0x20, 0x21, 0x24), QColor(0xe8, 0xea, 0xed), QColor(0x9a, 0xa0, 0xa6)};
    return {Qt::white, QColor(0x20, 0x21, 0x24), QColor(0x5f, 0x63, 0x68)};
}
