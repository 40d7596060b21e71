/*
 * Sees one download through from the chosen path to its end. The job listens to the download
 * before starting the save, and shows progress only if the download is still running after
 * progressDelay. The end closes the progress display, logs a cancel or failure, passes on a
 * failure's reason and deletes the job.
 */
#include "pages/home/export_job.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "global/clock.h"
#include "helpers/logger_helper.h"

void ExportJob::start(FileDownload& download, const QString& path, std::shared_ptr<HomeDialogs> dialogs,
                      std::function<void(const QString& reason)> onFailed) {
    // A child of the download: it goes with it, whatever ends first.
    new ExportJob(download, path, std::move(dialogs), std::move(onFailed));
}

ExportJob::ExportJob(FileDownload& download, const QString& path, std::shared_ptr<HomeDialogs> dialogs,
                     std::function<void(const QString& reason)> onFailed)
    : QObject(&download),
      _download(&download),
      _path(path),
      _dialogs(std::move(dialogs)),
      _onFailed(std::move(onFailed)) {
    connect(&download, &FileDownload::finished, this, &ExportJob::_onFinished);
    connect(&download, &FileDownload::progressed, this, [this] {
        if (_progress && _download) _progress->setBytes(_download->receivedBytes(), _download->totalBytes());
    });
    Clock::instance().callLater(progressDelay, this, [this] {
        // A finished job lives on until its deferred deletion, so the flag keeps a late timer from
        // opening a progress display that nothing would close.
        if (!_finished) _showProgress();
    });
    // Last, so that no signal of the save can come before the connections.
    download.saveTo(path);
}

void ExportJob::_showProgress() {
    _progress = _dialogs->showProgress(QFileInfo(_path).fileName(), [this] {
        if (_download) _download->cancel();
    });
    // Progress signals before this point found no display, so the current count is filled in at
    // once.
    if (_progress && _download) _progress->setBytes(_download->receivedBytes(), _download->totalBytes());
}

void ExportJob::_onFinished(const QString& error, bool cancelled) {
    _finished = true;
    _progress.reset();
    if (cancelled) {
        logger.w(QStringLiteral("export cancelled: ") + _path);
    } else if (!error.isEmpty()) {
        logger.e(QStringLiteral("export failed: ") + error + QStringLiteral(", path: ") + _path);
        // Told after the engine's event has returned: the message waits for
        // the user and runs an event loop of its own.
        if (_onFailed) QMetaObject::invokeMethod(qApp, [onFailed = _onFailed, error] { onFailed(error); },
                                                  Qt::QueuedConnection);
    }
    // Deferred, as this slot is still running inside the download's signal.
    deleteLater();
}
