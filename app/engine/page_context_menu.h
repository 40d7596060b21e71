#pragma once
// What a right-click in a page offers, as Chromium offers it in an app
// window: corrections over a misspelled word, the editing entries in a text
// field, Copy on selected text, a link's and an image's entries. The
// engine's navigation and developer entries (Back, Forward, Reload, View
// source, Save page, Inspect) stay out. A page that prevents the default of
// its contextmenu event keeps its own menu: the engine asks for none.
// Print comes last, on the page and on selected text.

#include <QUrl>
#include <functional>

#include "engine/browser_settings.h"

class QMenu;
class QWebEngineContextMenuRequest;
class QWebEnginePage;
class QWidget;

class PageContextMenu {
public:
    using OpenInBrowser = std::function<void(const QUrl& url)>;
    using Print = std::function<void()>;

    // The menu for the request, owned by `parent` and deleted once closed;
    // null when the place offers nothing.
    static QMenu* create(QWebEnginePage* page, const QWebEngineContextMenuRequest& request,
                         const HostTexts& translate, const OpenInBrowser& openInBrowser, const Print& print,
                         QWidget* parent);
};
