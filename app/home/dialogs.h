#pragma once
// The home screen's dialogs as the controller sees them, so the controller's
// rules are tested without windows. QtHomeDialogs is the real one.

#include <QString>
#include <functional>
#include <memory>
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

// The small window that shows how far one export has come.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    // `total` is -1 while the size is unknown.
    virtual void setBytes(qint64 written, qint64 total) = 0;
};

class HomeDialogs {
public:
    virtual ~HomeDialogs() = default;

    // The save dialog, starting in `folder` with a plain name proposed; none
    // when the user cancels.
    virtual std::optional<QString> askSavePath(const QString& folder, const QString& proposedName) = 0;
    // Opens the About dialog; every tap on its copyright line calls onCopyrightTap.
    virtual void showAbout(const AboutContent& content, std::function<void()> onCopyrightTap) = 0;
    // True when the user picked "Clear".
    virtual bool confirmClearCache(const ClearCacheContent& content) = 0;
    virtual void showError(const QString& message, const QString& detail) = 0;
    // A short message over the main window; returns at once.
    virtual void showMessage(const QString& message) = 0;
    // Opens a non-modal progress window for the file; its Cancel (or closing
    // it) calls onCancel. Closed when the answer is destroyed. None: no window.
    virtual std::unique_ptr<ExportProgress> showProgress(const QString& fileName, std::function<void()> onCancel) {
        return nullptr;
    }
};
