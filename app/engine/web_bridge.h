#pragma once
// The host end of the page's bridge object: the page calls
// lumoraBridge.callHandler(name, argument) and gets a promise of the named
// host handler's answer. The calls travel over a QWebChannel.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>

#include "engine/web_view.h"

class WebBridge : public QObject {
    Q_OBJECT
public:
    // The name of the channel object the bootstrap script looks for.
    static const QString channelObjectName;

    // `pageUrl` tells which page is calling.
    explicit WebBridge(std::function<QUrl()> pageUrl, QObject* parent = nullptr);

    bool hasHandler(const QString& name) const { return _handlers.count(name) > 0; }
    void addHandler(const QString& name, JavaScriptHandler handler);
    void clearHandlers() { _handlers.clear(); }

    // The arguments come as the JSON text of an array. The answer is the JSON
    // text of {"result": value} or {"error": message}; the page's promise
    // rejects on the latter.
    Q_INVOKABLE QString callHandler(const QString& name, const QString& argumentsJson);

    // Script that builds window.lumoraBridge in the page before anything else
    // runs; it carries Qt's own qwebchannel.js, read from Qt's resources.
    static QString bootstrapScript();

private:
    std::function<QUrl()> _pageUrl;
    std::map<QString, JavaScriptHandler> _handlers;
};
