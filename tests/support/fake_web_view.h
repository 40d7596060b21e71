#pragma once
// Stand-ins for the browser view and the pop-up window, for controller
// tests without an engine; and a popup factory that records what it opened.

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "web_shell/webview_helper.h"
#include "engine/web_view.h"

class FakeWebView : public WebView {
public:
    QCoro::Task<std::optional<nlohmann::ordered_json>> evaluateJavascript(
        QString source, ScriptWorld world = ScriptWorld::page) override {
        sources.push_back(source);
        worlds.push_back(world);
        // A copy: GCC 12 moves a member named in co_return.
        std::optional<nlohmann::ordered_json> answer = result;
        co_return answer;
    }
    void loadUrl(const QUrl& url) override { loaded.push_back(url); }
    bool hasJavaScriptHandler(const QString& name) const override { return handlers.count(name) > 0; }
    void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) override {
        handlers[name] = std::move(handler);
        ++registrations;
    }
    QString title() const override { return pageTitle; }
    QUrl url() const override { return pageUrl; }
    WebViewEvents& events() override { return viewEvents; }

    // A call of the page's bridge, made by the page at `from`.
    nlohmann::ordered_json call(const QString& name, nlohmann::ordered_json arguments,
                                const QUrl& from = QUrl(QStringLiteral("https://app.lumora.test/app/recents"))) {
        return handlers.at(name)(arguments, from);
    }

    std::vector<QString> sources;
    std::vector<ScriptWorld> worlds;
    std::optional<nlohmann::ordered_json> result;  // what every page function answers
    std::vector<QUrl> loaded;
    std::map<QString, JavaScriptHandler> handlers;
    int registrations = 0;
    QString pageTitle;
    QUrl pageUrl{QStringLiteral("https://app.lumora.test/app/recents")};  // one of the service's pages
    WebViewEvents viewEvents;
};

class FakePopupWindow : public PopupWindow {
public:
    WebView* webView() override { return &view; }
    QString title() const override { return view.pageTitle; }
    void hide() override { hidden = true; }

    FakeWebView view;
    bool hidden = false;
};

// Installs a popup factory that opens FakePopupWindows, for the life of the scope.
class FakePopupWindows {
public:
    struct Opened {
        BrowserSettings settings;
        WebViewDecisions* controller;
        FakePopupWindow* window;
    };

    FakePopupWindows() = default;
    FakePopupWindows(const FakePopupWindows&) = delete;
    FakePopupWindows& operator=(const FakePopupWindows&) = delete;
    ~FakePopupWindows() {
        // A controller whose window closed is gone already.
        for (const auto& controller : _controllers) delete controller.data();
    }

    std::vector<Opened> opened;

private:
    std::unique_ptr<PopupWindow> _open(const BrowserSettings& settings, WebViewDecisions& controller) {
        auto window = std::make_unique<FakePopupWindow>();
        opened.push_back({settings, &controller, window.get()});
        _controllers.emplace_back(dynamic_cast<QObject*>(&controller));
        return window;
    }

    std::vector<QPointer<QObject>> _controllers;
    Replaceable<WebViewHelper::PopupWindowFactory, WebViewHelper>::ScopedValue _factory{
        [this](const BrowserSettings& settings, WebViewDecisions& controller) { return _open(settings, controller); }};
};
