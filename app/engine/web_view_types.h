#pragma once
// What a browser view reports to its controller and what the controller
// answers, independent of the engine behind the view.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>

class FileDownload;
class WebView;

enum class NavigationActionPolicy { cancel, allow };

struct NavigationAction {
    QUrl url;
    bool isForMainFrame = true;
    // A server's redirect of a navigation under way.
    bool isRedirect = false;
    // The address the view showed when the navigation was asked for.
    QUrl from;
    // Set by the view's navigation rules: the navigation comes from a sign-in
    // provider's page, in a view where an outside sign-in may end.
    bool mayEndSignIn = false;
};

// The engine's error codes fold onto these; only the first four matter to
// the controller.
enum class WebResourceErrorType {
    cancelled,
    notConnectedToInternet,
    connectionAborted,
    hostLookupFailed,
    other,
};

struct WebResourceError {
    WebResourceErrorType type = WebResourceErrorType::other;
    QString description;
    // The server was never reached: no network, a name that does not
    // resolve, a connection refused, reset or timed out.
    bool unreachable = false;
};

struct WebResourceRequest {
    QUrl url;
    QByteArray method = "GET";
    bool isForMainFrame = false;
};

// A complete answer to a resource request, given without the network.
struct WebResourceResponse {
    QString contentType;  // may be empty: the "Content-Type" header then applies
    QString contentEncoding;
    QMap<QString, QString> headers;
    QByteArray data;
};

enum class ConsoleMessageLevel { debug, log, warning, error };

struct ConsoleMessage {
    QString message;
    ConsoleMessageLevel level = ConsoleMessageLevel::log;
    // The address of the script that wrote it (of the frame's document, for
    // its inline scripts); a frame of another site inside the page has its own.
    QUrl source;
    int line = 0;
};

struct CreateWindowRequest {
    QUrl url;
    // Answers the page's request with `view`, a pop-up's view that has loaded
    // nothing yet: the engine opens the window there, so the two pages know
    // each other (window.opener, postMessage). False when the view cannot
    // take it. Valid only during the call; none when the engine offers none.
    std::function<bool(WebView& view)> openIn;
};

struct NavigationResponse {
    QUrl url;
    QString mimeType;
    QString suggestedFilename;
};

struct DownloadStartRequest {
    QUrl url;
    QString mimeType;
    QString suggestedFilename;
    // The engine's offer to write the download to a file itself; null when
    // it makes none. Valid only during the call.
    FileDownload* download = nullptr;
};

enum class PermissionResourceType { microphone, camera, screen, geolocation, notifications, other };

// A frame's request to use devices or facilities; a request for both camera
// and microphone lists both.
struct PermissionRequest {
    QUrl origin;  // the requesting frame's
    QList<PermissionResourceType> resources;
    QUrl pageUrl;  // the address of the view's page, around that frame
};

enum class PermissionResponseAction { deny, grant };

struct PermissionResponse {
    QList<PermissionResourceType> resources;
    PermissionResponseAction action = PermissionResponseAction::deny;
};
