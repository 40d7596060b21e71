#pragma once
// A download that the engine writes to disk itself, in bounded memory. The
// host picks the file while the offer is being handled (an offer nobody takes
// is dropped, so nothing is saved silently), then watches the writing.
// The engine writes to a temporary name beside the file and gives it the
// chosen name only when every byte is there.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class FileDownload : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QUrl url() const = 0;
    virtual QString mimeType() const = 0;
    virtual QString suggestedFileName() const = 0;

    // Starts writing to `path`; only while the offer is being handled.
    virtual void saveTo(const QString& path) = 0;
    virtual bool isStarted() const = 0;
    // Holds the writing once the engine has taken what it already had, and
    // lets it go on; a download that is not writing ignores both.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Asks the page's engine for the same address again, as a new offer; for
    // an offer the host cannot take yet. Does nothing once the page is gone.
    virtual std::function<void()> offerAgain() const = 0;
    // Stops the writing; the file under the chosen name is left as it was.
    virtual void cancel() = 0;

    virtual qint64 receivedBytes() const = 0;
    // -1 while the size is unknown.
    virtual qint64 totalBytes() const = 0;

signals:
    void progressed();
    // The writing ended: `error` is empty when the file is complete, and
    // `cancelled` tells a stop by cancel() from a failure.
    void finished(const QString& error, bool cancelled);
};
