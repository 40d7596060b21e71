#include "home/export_job.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "base/clock.h"
#include "base/logger_helper.h"
#include "home/export_files.h"

void ExportJob::start(FileDownload& download, const QString& proposedName, const AskPath& askPath,
                      std::shared_ptr<HomeDialogs> dialogs, std::function<void(const QString& reason)> onFailed) {
    // A child of the download: it goes with it, whatever ends first.
    auto* job = new ExportJob(download, std::move(dialogs), std::move(onFailed));
    QPointer<ExportJob> guard(job);
    askPath(proposedName, [guard](std::optional<QString> path) {
        if (guard) guard->_onPathChosen(std::move(path));
    });
}

ExportJob::ExportJob(FileDownload& download, std::shared_ptr<HomeDialogs> dialogs,
                     std::function<void(const QString& reason)> onFailed)
    : QObject(&download),
      _download(&download),
      _temporary(ExportFiles::newTemporary()),
      _dialogs(std::move(dialogs)),
      _onFailed(std::move(onFailed)) {
    // An earlier run's leftovers go before this one adds its own.
    ExportFiles::removeLeftovers();
    connect(&download, &FileDownload::finished, this, &ExportJob::_onFinished);
    connect(&download, &FileDownload::progressed, this, [this] {
        if (_progress && _download) _progress->setBytes(_download->receivedBytes(), _download->totalBytes());
    });
    download.saveTo(_temporary);
    // Nothing more until the user has chosen where: the engine cannot wait
    // for an answer without taking the download, so it is held at once.
    download.pause();
}

ExportJob::~ExportJob() { ExportFiles::release(_temporary); }

void ExportJob::_onPathChosen(std::optional<QString> path) {
    _answered = true;
    _path = std::move(path);
    if (!_path) {
        if (_download && !_finished) _download->cancel();
        deleteLater();
        return;
    }
    _targetExisted = QFileInfo::exists(*_path);
    if (_download && !_finished) _download->resume();
    if (_finished) {
        _complete();
        return;
    }
    Clock::instance().callLater(progressDelay, this, [this] {
        if (!_finished) _showProgress();
    });
}

void ExportJob::_showProgress() {
    _progress = _dialogs->showProgress(QFileInfo(*_path).fileName(), [this] {
        if (_download) _download->cancel();
    });
    if (_progress && _download) _progress->setBytes(_download->receivedBytes(), _download->totalBytes());
}

void ExportJob::_onFinished(const QString& error, bool cancelled) {
    if (_finished) return;
    _finished = true;
    _progress.reset();
    if (cancelled) {
        logger.w(QStringLiteral("export cancelled: ") + _path.value_or(_temporary));
        deleteLater();
        return;
    }
    _error = error.isEmpty() ? QString() : error;
    // Until the user has answered, the outcome waits.
    if (_answered && _path) _complete();
}

void ExportJob::_complete() {
    QString reason = _error;
    if (reason.isEmpty() && !ExportFiles::place(_temporary, *_path, &reason) && reason.isEmpty())
        reason = QStringLiteral("unknown error");
    if (!reason.isEmpty()) _fail(reason);
    else logger.d(QStringLiteral("export saved: ") + *_path);
    deleteLater();
}

void ExportJob::_fail(const QString& reason) {
    logger.e(QStringLiteral("export failed: ") + reason + QStringLiteral(", path: ") + *_path);
    // An empty file under the chosen name that this export found missing is
    // no file of the user's.
    const QFileInfo target(*_path);
    if (!_targetExisted && target.isFile() && target.size() == 0) QFile::remove(*_path);
    // Told from a timer: the message waits for the user in a loop of its own,
    // which must not sit inside the engine's call or a posted event's
    // delivery, where it would hold up every other export.
    if (_onFailed) QTimer::singleShot(1, qApp, [onFailed = _onFailed, reason] { onFailed(reason); });
}
