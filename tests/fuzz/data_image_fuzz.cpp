// Image data addresses of any shape, as the engine hands a download of one to
// the controller (which reports a failure itself), and their decoding alone:
// the bytes are decoded or refused, never a crash.
#include <QCoro/QCoroTask>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "fuzz_app.h"
#include "web_shell/webview_controller.h"

namespace {
// At namespace scope: GCC gives a coroutine of a class local to a function
// a name that clashes.
struct Home : WebViewCallbacks, WebViewDownloads {
    QCoro::Task<> onWebViewDownloadFile(QByteArray bytes, std::optional<QString>, std::optional<QString>) override {
        received = bytes;
        co_return;
    }
    QByteArray received;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzAppOnce("data_image_fuzz");
    if (size == 0) return 0;
    // The first byte picks a start that reaches past the scheme test; the
    // text up to the first line break is the MIME type the engine reports.
    static const char* const kStarts[] = {"", "data:image/png;base64,", "data:image/svg+xml,", "data:image/"};
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype line = rest.indexOf('\n');
    DownloadStartRequest request;
    request.mimeType = line < 0 ? QString() : QString::fromUtf8(rest.left(line));
    request.url = QUrl(QString::fromUtf8(kStarts[data[0] % 4] + rest.mid(line + 1)));
    request.suggestedFilename = QStringLiteral("image");

    Home home;
    WebViewDownloads::Registration exports(home);
    WebViewController controller(&home);
    controller.onDownloadStartRequest(request);
    try {
        (void)WebViewController::decodeDataUrl(request.url.toEncoded());
    } catch (const std::runtime_error&) {
        // No data, or malformed Base64: refused with a clear reason.
    }
    QCoreApplication::processEvents();
    return 0;
}
