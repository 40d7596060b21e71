#pragma once
// A download offer without an engine: records where it was to be written and
// lets the test drive its progress and its end.

#include <QFile>
#include <memory>

#include "engine/file_download.h"

class FakeFileDownload : public FileDownload {
public:
    FakeFileDownload(QUrl url = {}, QString mimeType = {}, QString suggestedName = {})
        : _url(std::move(url)), _mimeType(std::move(mimeType)), _suggested(std::move(suggestedName)) {}

    QUrl url() const override { return _url; }
    QString mimeType() const override { return _mimeType; }
    QString suggestedFileName() const override { return _suggested; }
    void saveTo(const QString& target) override {
        path = target;
        started = true;
    }
    bool isStarted() const override { return started; }
    void pause() override { paused = true; }
    void resume() override { paused = false; }
    std::function<void()> offerAgain() const override {
        return [count = offeredAgain] { ++*count; };
    }
    void cancel() override {
        ++cancels;
        emit finished(QString(), true);
    }
    qint64 receivedBytes() const override { return received; }
    qint64 totalBytes() const override { return total; }

    void progress(qint64 bytes) {
        received = bytes;
        emit progressed();
    }
    // Writes the content where the engine would, then reports the end.
    void complete(const QByteArray& content) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(content);
        file.close();
        emit finished(QString(), false);
    }

    QString path;
    bool started = false;
    bool paused = false;
    std::shared_ptr<int> offeredAgain = std::make_shared<int>(0);
    int cancels = 0;
    qint64 received = 0;
    qint64 total = -1;

private:
    QUrl _url;
    QString _mimeType;
    QString _suggested;
};
