#pragma once
// The home screen's dialogs as the controller sees them, so the controller's
// rules are tested without windows. QtHomeDialogs is the real one.

#include <QString>
#include <functional>
#include <optional>

struct AboutContent {
    QString name;  // with " - DEV" in the development environment
    QString versionLine;
    QString copyright;
    QString okLabel;
};

struct ClearCacheContent {
    QString title;
    QString message;
    QString cancelLabel;
    QString clearLabel;
};

class HomeDialogs {
public:
    virtual ~HomeDialogs() = default;

    // The save dialog, proposing a name; none when the user cancels.
    virtual std::optional<QString> askSavePath(const QString& proposedName) = 0;
    // Opens the About dialog; every tap on its copyright line calls onCopyrightTap.
    virtual void showAbout(const AboutContent& content, std::function<void()> onCopyrightTap) = 0;
    // True when the user picked "Clear".
    virtual bool confirmClearCache(const ClearCacheContent& content) = 0;
    virtual void showError(const QString& message, const QString& detail) = 0;
};
