#include "home/link_opener.h"

#include "base/async.h"
#include "base/logger_helper.h"
#include "core/config.h"
#include "desktop/desktop_link.h"
#include "web_shell/navigation_rules.h"
#include "desktop/window_helper.h"
#include "i18n/i18n.h"
#include "home/controller.h"
#include "home/qt_dialogs.h"

LinkOpener::LinkOpener(HomePageController& controller, std::shared_ptr<HomeDialogs> dialogs, QObject* parent)
    : QObject(parent), _controller(controller), _dialogs(dialogs ? std::move(dialogs) : std::make_shared<QtHomeDialogs>()) {}

void LinkOpener::openAtStart(const QString& link) {
    const auto address = _resolve(link);
    if (!address) return;
    if (NavigationRules::homeAction({*address}) == NavigationRules::HomeAction::none) {
        _startAddress = address->toString(QUrl::FullyEncoded);
        return;
    }
    // An address the rules send elsewhere (a pop-up) would leave the main
    // view empty: it starts at the home page and is given the link once loaded.
    auto opened = std::make_shared<bool>(false);
    connect(&_controller, &HomePageController::isLoadingChanged, this, [this, link, opened](bool loading) {
        if (loading || *opened) return;
        *opened = true;
        open(link);
    });
}

QString LinkOpener::startAddress() const { return _startAddress.value_or(Config::appHomePageUrl()); }

void LinkOpener::open(const QString& link) {
    WindowHelper::showWindow();
    const auto address = _resolve(link);
    if (!address || !_controller.webViewController) return;
    Async::spawn(_controller.webViewController->loadUrl(address->toString(QUrl::FullyEncoded)));
}

std::optional<QUrl> LinkOpener::_resolve(const QString& link) {
    const auto resolved = DesktopLink::resolve(link, QUrl(Config::appHomePageUrl()));
    if (resolved.address) {
        // Without its query: a link may carry a key of its sender's.
        logger.w(QStringLiteral("open link: ") + resolved.address->toString(QUrl::RemoveQuery | QUrl::RemoveFragment));
        return resolved.address;
    }
    logger.w(QStringLiteral("link refused: ") + resolved.refusal);
    _refused();
    return std::nullopt;
}

void LinkOpener::_refused() {
    const QString message = I18N::tr(QStringLiteral("This link cannot be opened in Lumora."));
    WindowHelper::whenShown(this, [this, message] { _dialogs->showMessage(message); });
}
