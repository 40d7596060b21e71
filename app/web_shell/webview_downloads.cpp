/*
 * Gives a listener that ignores in-memory downloads a coroutine that finishes at once.
 */
#include "web_shell/webview_downloads.h"

QCoro::Task<> WebViewDownloads::onWebViewDownloadFile(QByteArray, std::optional<QString>, std::optional<QString>) {
    co_return;
}
