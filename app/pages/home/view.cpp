#include "pages/home/view.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "global/async.h"
#include "global/config.h"
#include "global/provisioning.h"
#include "helpers/plugin_helper.h"
#include "helpers/webview_helper.h"
#include "helpers/window_helper.h"
#include "i18n/i18n.h"
#include "pages/home/controller.h"
#include "platform/window_manager.h"

HomePage::HomePage(HomePageController& controller, QWidget* parent) : QWidget(parent), _controller(controller) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layers = new QStackedLayout(this);
    layers->setStackingMode(QStackedLayout::StackAll);
    QWidget* web = WebViewHelper::createWebView(controller.callbacks(), buildMissingRuntimeNotice(),
                                                Config::appHomePageUrl());
    layers->addWidget(web);

    controller.isLoading.observe(this, [this](bool loading) { showOverlay(loading); });
    showOverlay(controller.isLoading.value());

    if (Config::isDev()) {
        auto* banner = new QLabel(this);
        QFont font = banner->font();
        font.setPointSize(8);
        banner->setFont(font);
        banner->setStyleSheet(QStringLiteral("color: red; background: yellow;"));
        banner->setText(banner->fontMetrics().elidedText(developmentBannerText(), Qt::ElideRight, 1380));
        banner->adjustSize();
        banner->move(0, 0);
        banner->raise();
        banner->show();
    }
}

void HomePage::showOverlay(bool loading) {
    delete _overlay;
    _overlay = nullptr;
    if (!loading) {
        Async::spawn(WindowHelper::restoreWindow());  // acts only the first time
        return;
    }
    _overlay = WindowHelper::buildLaunchScreen(_controller.progress);
    static_cast<QStackedLayout*>(layout())->addWidget(_overlay);
    _overlay->raise();
    for (QLabel* banner : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) banner->raise();
}

QString HomePage::developmentBannerText() {
    return QStringLiteral("DEV => Version: %1, Mainland: %2, HomeUrl: %3")
        .arg(Config::appVersion(), Config::isMainland() ? QStringLiteral("true") : QStringLiteral("false"),
             Config::appHomePageUrl());
}

QWidget* HomePage::buildMissingRuntimeNotice(QWidget* parent) {
    auto* notice = new QLabel(parent);
    QFont font = notice->font();
    font.setPointSize(20);
    notice->setFont(font);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::RichText);
    const QString link = Provisioning::text("/webview2DownloadUrl").toHtmlEscaped();
    notice->setText(
        QStringLiteral("Sorry<br>Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge "
                       "installation.<br><br>Please click the link below to download and install the WebView2 "
                       "Runtime.<br><a href=\"open\" style=\"color:#1565c0;\">%1</a>")
            .arg(link));
    notice->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    notice->setOpenExternalLinks(false);
    QObject::connect(notice, &QLabel::linkActivated, notice, [](const QString&) { Async::spawn(PluginHelper::openUrl()); });
    return notice;
}

IndexPage::IndexPage() : _controller(std::make_unique<HomePageController>()) { _instance = this; }

IndexPage::~IndexPage() {
    if (_instance == this) _instance = nullptr;
}

void IndexPage::show() {
    const I18NLocale locale = I18N::getCurrentLocale();
    I18N::setCurrentLocale(locale);
    I18N::setFallbackLocale(locale);
    // The tray menu is built once the application is up.
    QTimer::singleShot(0, this, [] { Async::spawn(SystemTrayHelper::setContextMenu()); });

    _controller->init();
    QWidget* window = WindowManager::instance().window();
    window->setWindowTitle(QStringLiteral("Lumora"));
    auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HomePage(*_controller, window));
}
