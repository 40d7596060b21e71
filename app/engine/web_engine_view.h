#pragma once
// The embedded browser view of a window: a widget around one WebEnginePage.

#include <QWebEngineView>

#include "engine/browser_settings.h"
#include "engine/user_script.h"
#include "engine/web_view.h"

class FindBar;
class QLabel;
class PageFullscreen;
class PagePrint;
class PageZoom;
class WebEngineEnvironment;
class WebEnginePage;

class WebEngineView : public QWebEngineView {
    Q_OBJECT

public:
    WebEngineView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                  const QList<UserScript>& userScripts, WebViewDecisions* decisions,
                  QWidget* parent = nullptr);
    ~WebEngineView() override;

    WebEnginePage* webPage() const { return _page; }
    // The bubble in the bottom left corner that shows a hovered link's
    // address (the engine draws none); null when the status bar is off.
    QLabel* statusBubble() const { return _statusBubble; }
    // The page zoom; null when the settings ask for none.
    PageZoom* zoom() const { return _zoom; }
    FindBar* findBar() const { return _findBar; }
    // The print dialog with its preview, as Ctrl+P opens it (for a menu's Print).
    void openPrintDialog();
    PagePrint* pagePrint() const { return _print; }

signals:
    // The view went into another widget (or none).
    void parentChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showLinkStatus(const QUrl& url);
    void _showContextMenu();

    WebEnginePage* _page;
    QLabel* _statusBubble = nullptr;
    PageZoom* _zoom = nullptr;
    FindBar* _findBar;
    HostTexts _translate;
    PagePrint* _print;
    PageFullscreen* _fullscreen;
    QUrl _hoveredLink;
};
