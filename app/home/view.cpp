/*
 * Builds the application's screen and routes start requests to it. IndexPage owns the controller
 * and the link opener, prepares the locale and puts a HomePage into the main window. HomePage
 * stacks the web view, the unreachable notice and the launch overlay, adding or deleting the upper
 * two as the controller's signals report changes. Requests from this start and from later ones
 * meet in IndexPage::handle, which shows the window, opens a link or fires a tray event.
 */
#include "home/view.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <memory>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/logger_helper.h"
#include "core/config.h"
#include "core/event.h"
#include "core/provisioning.h"
#include "desktop/plugin_helper.h"
#include "web_shell/webview_helper.h"
#include "desktop/main_size_frame.h"
#include "desktop/window_helper.h"
#include "i18n/i18n.h"
#include "i18n/qt_translations.h"
#include "home/controller.h"
#include "home/link_opener.h"
#include "home/unreachable_notice.h"
#include "os/color_scheme.h"
#include "os/window_manager.h"

HomePage::HomePage(HomePageController& controller, QWidget* parent, const QString& address)
    : QWidget(parent), _controller(controller) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, ColorSchemes::colors().background);
    setPalette(background);

    auto* layers = new QStackedLayout(this);
    // All layers stay visible at once, so what the user sees depends on the stacking order that
    // the two show methods set.
    layers->setStackingMode(QStackedLayout::StackAll);
    QWidget* web = WebViewHelper::createWebView(controller, [] { return buildMissingRuntimeNotice(); },
                                                address.isEmpty() ? Config::appHomePageUrl() : address,
                                                WindowHelper::mainSize());
    _web = new MainSizeFrame(web);
    layers->addWidget(_web);

    connect(&controller, &HomePageController::isUnreachableChanged, this, &HomePage::_showUnreachable);
    // The signal reports only later changes, so the present value is applied by hand; the same
    // holds for the loading overlay below.
    _showUnreachable(controller.isUnreachable.value());
    connect(&controller, &HomePageController::isLoadingChanged, this, &HomePage::_showOverlay);
    _showOverlay(controller.isLoading.value());

    if (Config::isDev()) (new DevelopmentBanner(this))->show();
}

// Made only while the service cannot be reached, and dropped with its logo after.
void HomePage::_showUnreachable(bool shown) {
    // A repeated value does nothing, so there is at most one notice and each shown line in the log
    // is paired with one hidden line.
    if (shown == bool(_unreachable)) return;
    if (!shown) {
        // What the user reads, for a supporter (and the end-to-end tests).
        logger.w(QStringLiteral("notice hidden: ") + UnreachableNotice::heading());
        delete _unreachable;
        _unreachable = nullptr;
        return;
    }
    // Over the web view and under the launch overlay: the engine's error
    // page is never what the user sees of a first page that failed.
    _unreachable = new UnreachableNotice(_controller, this);
    static_cast<QStackedLayout*>(layout())->addWidget(_unreachable);
    // The order matters: the notice goes to the bottom first, then the web view goes beneath it.
    // Swapped, the web view would cover the notice.
    _unreachable->lower();
    _web->lower();
    _unreachable->show();
    logger.w(QStringLiteral("notice shown: ") + UnreachableNotice::heading());
}

void HomePage::_showOverlay(bool loading) {
    // An overlay still present is replaced, so two loading signals in a row leave one overlay, not
    // two.
    delete _overlay;
    _overlay = nullptr;
    if (!loading) {
        Async::spawn(WindowHelper::restoreWindow());  // acts only the first time
        return;
    }
    _overlay = WindowHelper::buildLaunchScreen(&_controller.progress);
    static_cast<QStackedLayout*>(layout())->addWidget(_overlay);
    _overlay->raise();
    // The overlay has just been raised over everything, so the banner must be lifted again. On the
    // constructor's own call there is no banner yet; it is created last and so starts on top.
    for (auto* banner : findChildren<DevelopmentBanner*>(QString(), Qt::FindDirectChildrenOnly)) banner->raise();
}

QString HomePage::developmentBannerText() {
    return QStringLiteral("DEV => Version: %1, Mainland: %2, HomeUrl: %3")
        .arg(Config::appVersion(), Config::isMainland() ? QStringLiteral("true") : QStringLiteral("false"),
             Config::appHomePageUrl());
}

DevelopmentBanner::DevelopmentBanner(QWidget* page) : QLabel(page), _text(HomePage::developmentBannerText()) {
    QFont font = this->font();
    font.setPixelSize(8);
    setFont(font);
    setStyleSheet(QStringLiteral("color: red; background: yellow;"));
    move(0, 0);
    // The banner is not in the layout, so it watches the page's resize events to learn of a new
    // width.
    page->installEventFilter(this);
    _fit();
}

bool DevelopmentBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _fit();
    return QLabel::eventFilter(watched, event);
}

void DevelopmentBanner::_fit() {
    // One line, cut with an ellipsis at the window's edge.
    const int room = parentWidget()->width() - 2 * margin() - contentsMargins().left() - contentsMargins().right();
    // Cut from the full text kept in _text, not from the label's present text, so a widened window
    // brings the lost end back. Widths below zero count as zero.
    setText(fontMetrics().elidedText(_text, Qt::ElideRight, std::max(room, 0)));
    adjustSize();
}

QWidget* HomePage::buildMissingRuntimeNotice(QWidget* parent) {
    auto* notice = new QLabel(parent);
    QFont font = notice->font();
    font.setPixelSize(20);
    notice->setFont(font);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::RichText);
    // Escaped because the label renders rich text, where a & or < in the address would be read as
    // markup.
    const QString link = Provisioning::text("/webview2DownloadUrl").toHtmlEscaped();
    notice->setText(
        QStringLiteral("Sorry<br>Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge "
                       "installation.<br><br>Please click the link below to download and install the WebView2 "
                       "Runtime.<br><a href=\"open\" style=\"color:#1565c0;\">%1</a>")
            .arg(link));
    notice->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    notice->setOpenExternalLinks(false);
    // The link's own target, "open", is only a marker and is ignored here. With external links
    // off, the label emits this signal instead of opening the target itself.
    QObject::connect(notice, &QLabel::linkActivated, notice, [](const QString&) { Async::spawn(PluginHelper::openUrl()); });
    return notice;
}

// The link opener is given a reference to the controller, so the controller is declared first: it
// is built before the opener and destroyed after it.
IndexPage::IndexPage()
    : _controller(std::make_unique<HomePageController>()), _links(std::make_unique<LinkOpener>(*_controller)) {
    SystemTrayHelper::connectIcon(this);
}

// Defined here because the header only declares the two owned classes, and unique_ptr needs them
// complete to delete them.
IndexPage::~IndexPage() = default;

void IndexPage::show(const InstanceRequest& atStart) {
    const I18NLocale locale = I18N::getCurrentLocale();
    // Fixes the resolved locale as the current one before any widget is built; until it is set,
    // I18N::tr returns the bare keys.
    I18N::setCurrentLocale(locale);
    I18N::setFallbackLocale(locale);
    QtTranslations::install(locale);
    // The tray menu is built once the first page is on screen, out of its way.
    WindowHelper::whenShown(this, [this] { Async::spawn(SystemTrayHelper::setContextMenu(this)); });

    _controller->init();
    QWidget* window = WindowManager::instance().window();
    window->setWindowTitle(QStringLiteral("Lumora"));
    auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // A link must be handed over before startAddress is asked for on the next line, since that
    // address is where the web view begins.
    if (atStart.kind == InstanceRequest::Kind::openLink) _links->openAtStart(atStart.link);
    layout->addWidget(new HomePage(*_controller, window, _links->startAddress()));
    // The other two kinds need nothing more: the link was taken above, and the window is being
    // built anyway.
    if (atStart.kind == InstanceRequest::Kind::about || atStart.kind == InstanceRequest::Kind::clearCache)
        handle(atStart);
}

void IndexPage::handle(const InstanceRequest& request) {
    switch (request.kind) {
        case InstanceRequest::Kind::show:
            // A request can arrive before the window exists; it is then dropped.
            if (WindowManager::instance().window()) WindowHelper::showWindow();
            break;
        case InstanceRequest::Kind::openLink:
            _links->open(request.link);
            break;
        // The tray's own events: the same dialogs as from its menu, whether
        // asked for at start or while starting.
        case InstanceRequest::Kind::about:
        case InstanceRequest::Kind::clearCache: {
            const EventType type =
                request.kind == InstanceRequest::Kind::about ? EventType::about : EventType::clearCache;
            // Held back until the window is shown; only the event type is captured, so the request
            // need not outlive this call.
            WindowHelper::whenShown(this, [type] { EventBus::fireEvent({type, std::nullopt}); });
            break;
        }
    }
}
