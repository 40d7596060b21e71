#pragma once
// FileDownload over one download request of Qt WebEngine.

#include "engine/file_download.h"

class QWebEngineDownloadRequest;

class EngineFileDownload : public FileDownload {
public:
    // A child of the request: it goes when the engine drops the request.
    explicit EngineFileDownload(QWebEngineDownloadRequest* request);

    QUrl url() const override;
    QString mimeType() const override;
    QString suggestedFileName() const override;
    void saveTo(const QString& path) override;
    bool isStarted() const override { return _started; }
    void pause() override;
    void resume() override;
    std::function<void()> offerAgain() const override;
    void cancel() override;
    qint64 receivedBytes() const override;
    qint64 totalBytes() const override;

private:
    void _onStateChanged();
    void _finish(const QString& error, bool cancelled);

    QWebEngineDownloadRequest* _request;
    QString _path;
    bool _ownsTemporary = false;
    bool _started = false;
    bool _cancelling = false;
    bool _finished = false;
    bool _held = false;
};
