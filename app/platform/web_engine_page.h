#pragma once
// A page of the browser engine that reports its events to a receiver (the
// view's controller) and serves the page's bridge calls.

#include <QList>
#include <QPointer>
#include <QWebEnginePage>

#include "platform/browser_settings.h"
#include "platform/user_script.h"
#include "platform/web_view.h"

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class WebBridge;
class WebEngineEnvironment;

class WebEnginePage : public QWebEnginePage, public WebView {
    Q_OBJECT
public:
    WebEnginePage(WebEngineEnvironment& environment, const WebViewSettings& settings,
                  const QList<UserScript>& userScripts, WebViewEventReceiver* receiver,
                  QObject* parent = nullptr);
    ~WebEnginePage() override;

    // Null detaches the page from its receiver: no further events.
    void setReceiver(WebViewEventReceiver* receiver) { _receiver = receiver; }

    QCoro::Task<std::optional<nlohmann::ordered_json>> evaluateJavascript(QString source) override;
    void loadUrl(const QUrl& url) override;
    bool hasJavaScriptHandler(const QString& name) const override;
    void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) override;
    QString title() const override { return QWebEnginePage::title(); }
    QUrl url() const override { return QWebEnginePage::url(); }

    // Called by the environment for downloads that this page started.
    void handleDownload(QWebEngineDownloadRequest* download);
    // Called by the page's request interceptor.
    std::optional<WebResourceResponse> interceptRequest(const WebResourceRequest& request);

    // F12 opens the developer tools in a window of their own.
    void enableDevTools(QWidget* shortcutHost);

    static WebResourceErrorType errorTypeOf(int netErrorCode);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;

private:
    void _onLoadingChanged(const QWebEngineLoadingInfo& info);
    void _onPermissionRequested(const QUrl& origin, Feature feature);
    // Run a receiver call; an exception goes to the uncaught-error hook and
    // the fallback is answered.
    template <typename Result, typename Call>
    Result _ask(Result fallback, Call&& call);
    template <typename Call>
    void _notify(Call&& call);

    WebViewEventReceiver* _receiver;
    WebBridge* _bridge;
    bool _useShouldOverrideUrlLoading = true;
    bool _useOnDownloadStart = true;
    bool _useOnNavigationResponse = true;
    QPointer<QWidget> _devTools;
};
