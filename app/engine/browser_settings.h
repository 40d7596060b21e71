#pragma once
// How a view and a pop-up window are set up. WebEnginePage, WebEngineView and
// WebPopupWindow apply every setting that Qt WebEngine has a switch for; the
// product's choices that have none in this engine are the tables below each
// struct, kept as a record, not as code.

#include <QRectF>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The program's own texts in its language, by their English text.
using HostTexts = std::function<QString(const QString& text)>;
// One of them; the English text itself where there are none.
inline QString hostText(const HostTexts& texts, const char* english) {
    const QString text = QString::fromUtf8(english);
    return texts ? texts(text) : text;
}

struct WebViewSettings {
    // Applied by WebEnginePage.
    QString userAgent;
    QString applicationNameForUserAgent;
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = true;
    bool javaScriptBridgeEnabled = true;
    bool transparentBackground = true;
    bool cacheEnabled = true;
    bool clearCache = false;
    bool clearSessionCache = false;
    bool useShouldOverrideUrlLoading = true;
    bool useOnDownloadStart = true;
    bool useShouldInterceptRequest = true;
    bool useOnNavigationResponse = true;
    // Pages whose scripts use the clipboard freely; none: no page does.
    std::function<bool(const QUrl& url)> clipboardTrusted;

    // Applied by WebEngineView.
    std::optional<bool> isInspectable;  // F12 opens the developer tools
    // The engine's own menu (with Back, Reload, View source, Inspect) stays
    // off; a right-click gets the program's PageContextMenu instead.
    bool disableContextMenu = true;
    bool statusBarEnabled = true;  // the bubble with a hovered link's address
    bool userInteractionEnabled = true;
    // The zoom keys and Ctrl with the wheel zoom the page, starting at this
    // level in percent; none: the page stays at 100 %.
    std::optional<int> zoomPercent;
    // The program's own texts in the view (the find bar, menu entries Qt has
    // no translation of) in its language; none: English.
    HostTexts translate;
};
// No switch in Qt WebEngine (private browsing is the profile's: the
// environment's profile keeps its data on disk):
//
//   incognito                       false
//   supportZoom                     true
//   pinchZoomEnabled                true
//   browserAcceleratorKeysEnabled   true
//   acceleratorKeyPressesReported   false
//   generalAutofillEnabled          true
//   passwordAutosaveEnabled         false
//   reputationCheckingRequired      true
//   nonClientRegionSupportEnabled   false
//   hiddenPdfToolbarItems           none
//   customUrlSchemes                none
//   contentBlockers                 none
//   useShouldInterceptAjaxRequest   false (the page scripts hook XMLHttpRequest and fetch)
//   useShouldInterceptFetchRequest  false

struct PopupWindowSettings {
    // Applied by WebPopupWindow.
    bool hidden = false;
    std::optional<QRectF> windowFrame;  // none: the window's default place and size
    double windowAlphaValue = 1.0;
    bool hideProgressBar = false;
};
// A desktop window has none of these parts, or always has them: its own title
// bar with the close button.
//
//   separateTopLevelWindow  true
//   hideTopToolbar          true
//   hideBottomToolbar       true
//   hideUrlBar              true
//   hideTitleBar            true
//   hideDefaultMenuItems    true
//   hideCloseButton         false

struct BrowserSettings {
    PopupWindowSettings windowSettings;
    WebViewSettings webViewSettings;
};
