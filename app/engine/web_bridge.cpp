/*
 * Carries calls from page script to host handlers and their answers back, both as JSON text. The
 * injected script packs a call's arguments into an array and passes them over the channel to
 * callHandler, which runs the handler and returns its value or its error. The script then settles
 * the page's promise from that.
 */
#include "engine/web_bridge.h"

#include <QFile>
#include <stdexcept>

#include "base/async.h"

const QString WebBridge::channelObjectName = QStringLiteral("lumoraHost");

WebBridge::WebBridge(std::function<QUrl()> pageUrl, QObject* parent)
    : QObject(parent), _pageUrl(std::move(pageUrl)) {}

void WebBridge::addHandler(const QString& name, JavaScriptHandler handler) {
    _handlers[name] = std::move(handler);
}

QString WebBridge::callHandler(const QString& name, const QString& argumentsJson) {
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    try {
        const auto it = _handlers.find(name);
        if (it == _handlers.end()) throw std::runtime_error("no handler " + name.toStdString());
        // In the page, callHandler('add', 1, 2) arrives here as name "add" and the text [1,2].
        auto arguments = nlohmann::ordered_json::parse(argumentsJson.toStdString());
        if (!arguments.is_array()) throw std::runtime_error("the arguments are not a list");
        // Copied: a handler may replace itself while it runs.
        const JavaScriptHandler handler = it->second;
        answer["result"] = handler(arguments, _pageUrl());
    } catch (...) {
        const auto error = std::current_exception();
        Async::reportUncaught(error);
        // The nested braces make an object with one entry and replace whatever the answer held, so
        // "result" and "error" never go out together.
        answer = {{"error", Async::describe(error).toStdString()}};
    }
    return QString::fromStdString(answer.dump());
}

// Without a transport `ready` rejects; the empty catch only stops an unhandled rejection report,
// and each call still rejects.
QString WebBridge::bootstrapScript() {
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly))
        throw std::runtime_error("the engine's qwebchannel.js resource is missing");
    // The two-argument arg() fills both places in one pass, so a percent sign with a digit inside
    // this text stays untouched.
    const QString channel = QString::fromUtf8(channelScript.readAll());
    // Inside a function, so the page's own QWebChannel (if any) is untouched.
    return QStringLiteral(R"JS((function () {
if (window.lumoraBridge) return;
%1
var ready = new Promise(function (resolve, reject) {
  if (typeof qt === 'undefined' || !qt.webChannelTransport) {
    reject(new Error('no bridge transport'));
    return;
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    resolve(channel.objects['%2']);
  });
});
ready.catch(function () {});
Object.defineProperty(window, 'lumoraBridge', {
  value: Object.freeze({
    callHandler: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      return ready.then(function (host) {
        return new Promise(function (resolve, reject) {
          host.callHandler(String(name), JSON.stringify(args), function (answer) {
            var parsed = JSON.parse(answer);
            if (Object.prototype.hasOwnProperty.call(parsed, 'error')) reject(new Error(parsed.error));
            else resolve(parsed.result);
          });
        });
      });
    }
  })
});
})();
)JS")
        .arg(channel, channelObjectName);
}
