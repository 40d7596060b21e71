#pragma once
// Saving what the page exports: registered for every view's downloads, it
// proposes a plain name, asks where through the save dialog (one dialog at a
// time, in the order the downloads came, starting in the Downloads folder or
// the one last chosen) and writes the file, or hands an engine download to
// its export job. Only a few engine downloads wait for their dialogs at once;
// the engine is asked again for the others when their turn comes.

#include <QObject>
#include <QUrl>
#include <chrono>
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

    // Engine downloads held, each waiting for its dialog, at one time.
    static constexpr int maxWaiting = 3;
    // How long an offer asked again may take to come back.
    static constexpr std::chrono::seconds offerAgainTimeout{30};

    // The name the save dialog proposes: the page's name made plain (or the
    // time) and the extension ("lumora" when there is none), never doubled.
    static QString proposedFileName(const std::optional<QString>& filename, const std::optional<QString>& extension);

private:
    struct SaveQuestion {
        QString proposedName;
        std::function<void(std::optional<QString> path)> answer;
    };

    // An engine download that waits for its turn, and how to have it offered again.
    struct LaterExport {
        quint64 id;
        QUrl url;
        std::optional<QString> filename;
        std::optional<QString> extension;
        std::function<void()> offerAgain;
    };

    // The save dialog, opened after the caller has returned; one at a time.
    void _askSavePath(const QString& proposedName, std::function<void(std::optional<QString> path)> answer);
    void _askNextSavePath();
    QString _startFolder() const;
    // Hands a download to its export job, which holds it until answered.
    void _take(FileDownload& download, const std::optional<QString>& filename,
               const std::optional<QString>& extension);
    void _onAnswered();
    void _offerNextLater();
    void _giveUpOffer(quint64 id);

    std::shared_ptr<HomeDialogs> _dialogs;
    std::unique_ptr<WebViewDownloads::Registration> _registration;
    std::deque<SaveQuestion> _saveQuestions;
    bool _askingSavePath = false;
    QString _lastFolder;
    // Held engine downloads and offers asked again, together at most maxWaiting.
    int _waiting = 0;
    std::deque<LaterExport> _later;
    std::deque<LaterExport> _offeredAgain;
    quint64 _nextId = 0;
};
