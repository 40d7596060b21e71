#include "web_shell/navigation_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <chrono>

#include "base/clock.h"
#include "core/provisioning.h"
#include "core/web_addresses.h"

namespace {
// The navigation a window request may cause comes with the same page action;
// a person's click on the same address later is theirs.
constexpr std::chrono::milliseconds kWindowRequestEcho{1000};
}  // namespace

NavigationRules::HomeAction NavigationRules::homeAction(const QUrl& url, QString* state) {
    if (_opensInPopup(url)) return HomeAction::openInPopup;
    const std::optional<QString> loginState = WebAddresses::signInState(url);
    if (!loginState) return HomeAction::none;
    if (state) *state = *loginState;
    return HomeAction::finishSignIn;
}

bool NavigationRules::_opensInPopup(const QUrl& url) {
    static const QRegularExpression analysisDoc(QStringLiteral("/app/docs/([a-zA-Z0-9]+)"));
    static const QRegularExpression downloadPage(QStringLiteral("/(?:[a-zA-Z]{2}/)?download"));
    static const QRegularExpression siteRoot(QStringLiteral("^/(?:[a-zA-Z]{2})?/$"));
    const QString path = url.path(QUrl::FullyEncoded);
    const QUrlQuery query(url);

    QSet<QString> names;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) names.insert(name);
    const QString aiType = query.queryItemValue(QStringLiteral("gfAiType"), QUrl::FullyDecoded);
    const bool analysis = analysisDoc.match(path).hasMatch() && names.size() >= 2 &&
                          (aiType == u"analysis" || aiType == u"imgAnalysis");
    const bool download = downloadPage.match(path).hasMatch();
    const bool root = path == u"/" || siteRoot.match(path).hasMatch();
    const bool community = url.host().contains(Provisioning::text("/discordDomain"));
    return analysis || download || root || community;
}

NavigationActionPolicy NavigationRules::decide(const NavigationAction& action, const HomeDecision& askHome) {
    if (!_isJudged(action)) return NavigationActionPolicy::allow;
    if (const auto decision = askHome ? askHome() : std::nullopt) return *decision;
    return _undecided(action);
}

bool NavigationRules::_isJudged(const NavigationAction& action) {
    if (!action.isForMainFrame) return false;
    if (_hostLoadPending) {
        // The host chose this address already: its load is not judged again.
        _hostLoadPending = false;
        return false;
    }
    return true;
}

void NavigationRules::windowOpened(const QUrl& url) {
    _skipNextNavigation = true;
    _skipNavigationUrl = url;
    _windowOpenedAt = Clock::instance().now();
}

NavigationActionPolicy NavigationRules::_undecided(const NavigationAction& action) {
    if (!_skipNextNavigation) return NavigationActionPolicy::allow;
    // One navigation only, and only the opener's own to the window's address.
    _skipNextNavigation = false;
    const bool echo = Clock::instance().now() <= _windowOpenedAt.addMSecs(kWindowRequestEcho.count());
    return action.url == _skipNavigationUrl && echo ? NavigationActionPolicy::cancel : NavigationActionPolicy::allow;
}

NavigationActionPolicy NavigationRules::responsePolicy(const NavigationResponse&) {
    return NavigationActionPolicy::allow;
}
