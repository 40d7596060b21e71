#include "engine/engine_file_download.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>

EngineFileDownload::EngineFileDownload(QWebEngineDownloadRequest* request)
    : FileDownload(request), _request(request) {
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this] {
        // A pause that reaches the engine before the first bytes is lost on
        // resume (the download stays at 0 bytes for good): held from here.
        if (_held && !_request->isPaused()) _request->pause();
        emit progressed();
    });
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &FileDownload::progressed);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, &EngineFileDownload::_onStateChanged);
    // The engine tells of a pause later than it takes it: one that lands
    // after the user answered is undone here.
    connect(request, &QWebEngineDownloadRequest::isPausedChanged, this, [this] {
        if (!_held && !_finished && _request->isPaused()) _request->resume();
    });
}

QUrl EngineFileDownload::url() const { return _request->url(); }
QString EngineFileDownload::mimeType() const { return _request->mimeType(); }
QString EngineFileDownload::suggestedFileName() const { return _request->suggestedFileName(); }
qint64 EngineFileDownload::receivedBytes() const { return _request->receivedBytes(); }
qint64 EngineFileDownload::totalBytes() const { return _request->totalBytes(); }

void EngineFileDownload::saveTo(const QString& path) {
    if (_started || _request->state() != QWebEngineDownloadRequest::DownloadRequested) return;
    _path = path;
    // A file already under the temporary name is not the engine's: it writes
    // beside it under another name, and that file stays.
    _ownsTemporary = !QFileInfo::exists(path + QStringLiteral(".download"));
    const QFileInfo target(path);
    _request->setDownloadDirectory(target.absolutePath());
    _request->setDownloadFileName(target.fileName());
    _started = true;
    _request->accept();
}

void EngineFileDownload::pause() {
    if (!_started || _finished) return;
    _held = true;
    if (_request->receivedBytes() > 0) _request->pause();
}

void EngineFileDownload::resume() {
    if (!_started || _finished) return;
    _held = false;
    _request->resume();
}

std::function<void()> EngineFileDownload::offerAgain() const {
    return [page = QPointer<QWebEnginePage>(_request->page()), url = _request->url()] {
        if (page) page->download(url);
    };
}

void EngineFileDownload::cancel() {
    if (_finished) return;
    _cancelling = true;
    _request->cancel();
}

void EngineFileDownload::_onStateChanged() {
    switch (_request->state()) {
        case QWebEngineDownloadRequest::DownloadCompleted: _finish(QString(), false); break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            _finish(_cancelling ? QString() : _request->interruptReasonString(), _cancelling);
            break;
        case QWebEngineDownloadRequest::DownloadInterrupted: {
            // The engine keeps the partial file of an interrupted download
            // for a resume that never comes, and the request's cancel() no
            // longer reaches it: remove it here.
            const QString reason = _request->interruptReasonString();
            _request->cancel();
            if (_ownsTemporary) QFile::remove(_path + QStringLiteral(".download"));
            _finish(reason, false);
            break;
        }
        default: break;
    }
}

void EngineFileDownload::_finish(const QString& error, bool cancelled) {
    if (_finished) return;
    _finished = true;
    emit finished(error, cancelled);
}
