#pragma once
// A page of the browser engine: reports its events, asks the view's
// controller for the decisions the engine waits on, and serves the page's
// bridge calls.

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWebEnginePage>

#include "engine/browser_settings.h"
#include "engine/page_dialogs.h"
#include "engine/user_script.h"
#include "engine/web_view.h"

class FileSystemAccess;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class PageClipboard;
class WebBridge;
class WebEngineEnvironment;

class WebEnginePage : public QWebEnginePage, public WebView {
    Q_OBJECT
public:
    WebEnginePage(WebEngineEnvironment& environment, const WebViewSettings& settings,
                  const QList<UserScript>& userScripts, WebViewDecisions* decisions,
                  QObject* parent = nullptr);
    ~WebEnginePage() override;

    // No further events or questions reach anyone: the engine's defaults
    // apply. For a view whose controller is going.
    void detach();

    QCoro::Task<std::optional<nlohmann::ordered_json>> evaluateJavascript(
        QString source, ScriptWorld world = ScriptWorld::page) override;
    void loadUrl(const QUrl& url) override;
    bool hasJavaScriptHandler(const QString& name) const override;
    void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) override;
    QString title() const override { return QWebEnginePage::title(); }
    QUrl url() const override { return QWebEnginePage::url(); }
    WebViewEvents& events() override { return *_events; }

    // Called by the environment for downloads that this page started.
    void handleDownload(QWebEngineDownloadRequest* download);
    // Called by the page's request interceptor.
    std::optional<WebResourceResponse> interceptRequest(const WebResourceRequest& request);
    void noteRequest();

    // Lets the page leave as a browser tab's does: beforeunload, with the
    // engine's "Leave page?" when the page asks for it and `askUser` (else
    // the answer is "leave"); then pagehide, visibilitychange and unload, and
    // a bounded wait for what they sent (beacons, keepalive fetches). False
    // when the user chose to stay; after true the page reports nothing more.
    QCoro::Task<bool> leave(bool askUser);
    // Nobody is there to answer any more (the program's end on a signal): an
    // open "Leave page?" ends as leave, any other question of the page as
    // declined, and the page is left without asking.
    void stopAsking();

    // F12 opens the developer tools in a window of their own.
    void enableDevTools(QWidget* shortcutHost);

    static WebResourceErrorType errorTypeOf(int netErrorCode);
    // Whether a failed load never reached the server.
    static bool isUnreachable(int netErrorCode);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    void _onLoadingChanged(const QWebEngineLoadingInfo& info);
    // Runs one of the page's questions in the program's own dialog.
    PageDialogs::Answer _runDialog(PageDialogs& dialogs, PageDialog dialog);
    void _onPermissionRequested(const QUrl& origin, Feature feature);
    // Ask a decision; an exception goes to the uncaught-error hook and the
    // fallback is answered.
    template <typename Result, typename Call>
    Result _ask(Result fallback, Call&& call);

    WebViewDecisions* _decisions;
    WebViewEvents* _events;
    WebBridge* _bridge;
    PageClipboard* _clipboard;
    FileSystemAccess* _files;
    bool _useShouldOverrideUrlLoading = true;
    bool _useOnDownloadStart = true;
    bool _useOnNavigationResponse = true;
    QPointer<QWidget> _devTools;

    // While leave runs: whether nobody is asked, whether the engine's
    // question is open, and the page's answer (true: it closed).
    bool _closing = false;
    bool _unattended = false;
    bool _inDialog = false;
    // The kind of the page's question that is open.
    PageDialog::Kind _dialogKind = PageDialog::Kind::alert;
    PageDialogCloser* _dialogCloser;
    std::optional<bool> _closeAnswer;
    // Since the page's last request.
    QElapsedTimer _sinceRequest;
};
