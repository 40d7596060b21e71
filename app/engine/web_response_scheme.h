#pragma once
// Resource requests that the host answers itself never reach the network:
// the request is redirected to this scheme, whose handler serves the answer
// the host gave, once.

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "engine/web_view_types.h"

class WebResponseScheme : public QWebEngineUrlSchemeHandler {
public:
    static QByteArray name() { return QByteArrayLiteral("lumora-response"); }

    // Before the application object exists.
    static void registerScheme();
    // Keeps the answer and gives the address that serves it.
    static QUrl store(WebResourceResponse response);
    // The MIME type and charset handed to the engine for an answer.
    static QByteArray contentTypeOf(const WebResourceResponse& response);

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};
