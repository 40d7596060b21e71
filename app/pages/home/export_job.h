#pragma once
// One export that the engine writes to the file the user chose: a progress
// window once it takes longer than half a second, Cancel, and the
// could-not-save message when it fails. Ends itself with the download.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

#include "pages/home/dialogs.h"
#include "platform/file_download.h"

class ExportJob : public QObject {
public:
    static constexpr std::chrono::milliseconds progressDelay{500};

    // Starts writing to `path` (only while the download's offer is handled).
    // `onFailed` gets the reason the file could not be written.
    static void start(FileDownload& download, const QString& path, std::shared_ptr<HomeDialogs> dialogs,
                      std::function<void(const QString& reason)> onFailed);

private:
    ExportJob(FileDownload& download, const QString& path, std::shared_ptr<HomeDialogs> dialogs,
              std::function<void(const QString& reason)> onFailed);
    void _showProgress();
    void _onFinished(const QString& error, bool cancelled);

    QPointer<FileDownload> _download;
    QString _path;
    std::shared_ptr<HomeDialogs> _dialogs;
    std::function<void(const QString& reason)> _onFailed;
    std::unique_ptr<ExportProgress> _progress;
    bool _finished = false;
};
