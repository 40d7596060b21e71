#pragma once
// Saving what the page exports: registered for every view's downloads, it
// proposes a name, asks where through the save dialog (one dialog at a time,
// in the order the downloads came) and writes the file, or hands an engine
// download to its export job.

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "home/dialogs.h"
#include "web_shell/webview_downloads.h"

class Exports : public QObject, public WebViewDownloads {
public:
    explicit Exports(std::shared_ptr<HomeDialogs> dialogs, QObject* parent = nullptr);
    ~Exports() override;

    // Removes what exports of an earlier run left unfinished and takes every
    // view's downloads from now on.
    void init();

    QCoro::Task<> onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                        std::optional<QString> extension) override;
    // The engine writes the file itself, first under a temporary name; the
    // export asks where, shows its progress and any failure.
    void onWebViewSaveDownload(FileDownload& download, std::optional<QString> filename,
                               std::optional<QString> extension) override;
    void onWebViewDownloadFailed(const QString& reason) override;

    // The name the save dialog proposes: the page's name (or the time) and
    // the extension ("lumora" when there is none), never doubled.
    static QString proposedFileName(const std::optional<QString>& filename, const std::optional<QString>& extension);

private:
    struct SaveQuestion {
        QString proposedName;
        std::function<void(std::optional<QString> path)> answer;
    };

    // The save dialog, opened after the caller has returned; one at a time.
    void _askSavePath(const QString& proposedName, std::function<void(std::optional<QString> path)> answer);
    void _askNextSavePath();

    std::shared_ptr<HomeDialogs> _dialogs;
    std::unique_ptr<WebViewDownloads::Registration> _registration;
    std::deque<SaveQuestion> _saveQuestions;
    bool _askingSavePath = false;
};
