#pragma once
// How a view and a pop-up window are set up. The product's whole table is
// kept here. WebEnginePage and WebEngineView apply every setting that Qt
// WebEngine has a switch for; the last group of each struct has none in this
// engine and stays as the record of the product's choice.

#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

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

    // Applied by WebEngineView.
    std::optional<bool> isInspectable;  // F12 opens the developer tools
    bool disableContextMenu = true;
    bool statusBarEnabled = true;  // the bubble with a hovered link's address
    bool userInteractionEnabled = true;

    // No switch in Qt WebEngine (private browsing is the profile's: the
    // environment's profile keeps its data on disk).
    bool incognito = false;
    bool supportZoom = true;
    bool pinchZoomEnabled = true;
    bool browserAcceleratorKeysEnabled = true;
    bool acceleratorKeyPressesReported = false;
    bool generalAutofillEnabled = true;
    bool passwordAutosaveEnabled = false;
    bool reputationCheckingRequired = true;
    bool nonClientRegionSupportEnabled = false;
    QStringList hiddenPdfToolbarItems;
    QStringList customUrlSchemes;
    QStringList contentBlockers;
    bool useShouldInterceptAjaxRequest = false;  // the page scripts hook XMLHttpRequest and fetch
    bool useShouldInterceptFetchRequest = false;
};

struct PopupWindowSettings {
    // Applied by WebPopupWindow.
    bool hidden = false;
    std::optional<QRectF> windowFrame;  // none: the window's default place and size
    double windowAlphaValue = 1.0;
    bool hideProgressBar = false;

    // A desktop window has none of these parts, or always has them: its own
    // title bar with the close button.
    bool separateTopLevelWindow = true;
    bool hideTopToolbar = true;
    bool hideBottomToolbar = true;
    bool hideUrlBar = true;
    bool hideTitleBar = true;
    bool hideDefaultMenuItems = true;
    bool hideCloseButton = false;
};

struct BrowserSettings {
    PopupWindowSettings windowSettings;
    WebViewSettings webViewSettings;
};
