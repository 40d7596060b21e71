#pragma once
// What the host does with the downloads of every view: the exports register
// here at start-up, and each view's controller hands over what the page sends
// through "flutterDownloadBob", the images it links as data addresses, and the
// files the engine writes itself.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "base/replaceable.h"
#include "engine/file_download.h"

class WebViewDownloads {
public:
    // Bytes the host has in hand: the page's blob content or a decoded image.
    virtual QCoro::Task<> onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                                std::optional<QString> extension);
    // A download the engine writes to disk itself: the callee picks the file
    // (download.saveTo) before it returns, or nothing is saved.
    virtual void onWebViewSaveDownload(FileDownload& /*download*/, std::optional<QString> /*filename*/,
                                       std::optional<QString> /*extension*/) {}
    // A download whose content cannot be saved at all; the reason.
    virtual void onWebViewDownloadFailed(const QString& /*reason*/) {}

    // The listener in place; none: downloads are dropped.
    static WebViewDownloads* listener() { return Replaceable<WebViewDownloads>::replacement(); }
    // Puts a listener in place while it lives; the one before comes back after.
    using Registration = Replaceable<WebViewDownloads>::Scoped;

protected:
    WebViewDownloads() = default;
    virtual ~WebViewDownloads() = default;
};
