#pragma once
// How a view and a pop-up window are set up. Every setting of the product
// table is kept here, also those this engine has no switch for, so that the
// table stays readable in one place; web_engine_settings.cpp applies the rest.

#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

struct WebViewSettings {
    QString userAgent;
    QString applicationNameForUserAgent;
    std::optional<bool> isInspectable;
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = true;
    bool javaScriptBridgeEnabled = true;
    bool disableContextMenu = true;
    bool transparentBackground = true;
    bool supportZoom = true;
    bool pinchZoomEnabled = true;
    bool statusBarEnabled = true;
    bool browserAcceleratorKeysEnabled = true;
    bool acceleratorKeyPressesReported = false;
    bool generalAutofillEnabled = true;
    bool passwordAutosaveEnabled = false;
    bool reputationCheckingRequired = true;
    bool nonClientRegionSupportEnabled = false;
    QStringList hiddenPdfToolbarItems;
    bool userInteractionEnabled = true;
    bool incognito = false;
    bool cacheEnabled = true;
    bool clearCache = false;
    bool clearSessionCache = false;
    QStringList customUrlSchemes;
    QStringList contentBlockers;
    bool useShouldOverrideUrlLoading = true;
    bool useOnDownloadStart = true;
    bool useShouldInterceptRequest = true;
    bool useOnNavigationResponse = true;
    bool useShouldInterceptAjaxRequest = false;
    bool useShouldInterceptFetchRequest = false;
};

struct PopupWindowSettings {
    bool separateTopLevelWindow = true;
    bool hidden = false;
    std::optional<QRectF> windowFrame;  // none: the window's default place and size
    double windowAlphaValue = 1.0;
    bool hideTopToolbar = true;
    bool hideBottomToolbar = true;
    bool hideUrlBar = true;
    bool hideTitleBar = true;
    bool hideDefaultMenuItems = true;
    bool hideProgressBar = false;
    bool hideCloseButton = false;
};

struct BrowserSettings {
    PopupWindowSettings windowSettings;
    WebViewSettings webViewSettings;
};
