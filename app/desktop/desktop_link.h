#pragma once
// Which address a link from the desktop (a mail, a chat, xdg-open, the
// command line) may open in the main window: lumora://PATH?QUERY#FRAGMENT
// becomes https://<home page host>/PATH?QUERY#FRAGMENT, and an https address
// of one of the service's web hosts stays itself. Anything else is refused.

#include <QString>
#include <QUrl>
#include <optional>

class DesktopLink {
public:
    static inline const QString kScheme = QStringLiteral("lumora");
    // Longer texts are refused unread.
    static constexpr qsizetype kMaxLength = 8192;

    struct Resolved {
        std::optional<QUrl> address;  // none when refused
        QString refusal;              // why, for the log
    };
    // `homePage` names the host (and port) that lumora: links lead to.
    static Resolved resolve(const QString& text, const QUrl& homePage);

private:
    static std::optional<QUrl> _fromOwnScheme(const QString& text, const QUrl& homePage);
    // True when a ".." of the path climbs above the root.
    static bool _climbsAboveRoot(const QString& path);
};
