#pragma once
// The home screen's dialogs on Qt Widgets, owned by the main window.

#include "home/dialogs.h"

class QWidget;

class QtHomeDialogs : public HomeDialogs {
public:
    std::optional<QString> askSavePath(const QString& folder, const QString& proposedName) override;
    void showAbout(const AboutContent& content, std::function<void()> onCopyrightTap) override;
    bool confirmClearCache(const ClearCacheContent& content) override;
    void showError(const QString& message, const QString& detail) override;
    std::unique_ptr<ExportProgress> showProgress(const QString& fileName, std::function<void()> onCancel) override;
    void showMessage(const QString& message) override;

    // The About dialog's widget tree, also used for screenshots.
    static QWidget* buildAbout(const AboutContent& content, std::function<void()> onCopyrightTap,
                               QWidget* parent);
    static QWidget* buildClearCache(const ClearCacheContent& content, QWidget* parent);
};
