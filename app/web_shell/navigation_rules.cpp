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

// A blob address made by one of the service's pages ("blob:https://host/uuid").
bool isServiceBlob(const QUrl& url) {
    return url.scheme() == u"blob" && WebAddresses::isServiceWebPage(QUrl(url.path()));
}
}  // namespace

NavigationRules::HomeAction NavigationRules::homeAction(const NavigationAction& action, QString* state) {
    if (_opensInPopup(action.url)) return HomeAction::openInPopup;
    if (!action.mayEndSignIn) return HomeAction::none;
    const std::optional<QString> loginState = WebAddresses::signInState(action.url);
    if (!loginState) return HomeAction::none;
    if (state) *state = *loginState;
    return HomeAction::finishSignIn;
}

bool NavigationRules::_isCommunityLink(const QUrl& url) {
    // The domain itself or a name under it: a host that merely contains it
    // ("discord.test.example") is someone else's.
    const QString domain = Provisioning::text("/discordDomain").toLower();
    const QString host = url.host().toLower();
    return !domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain));
}

bool NavigationRules::_opensInPopup(const QUrl& url) {
    static const QRegularExpression analysisDoc(QStringLiteral("/app/docs/([a-zA-Z0-9]+)"));
    static const QRegularExpression downloadPage(QStringLiteral("/(?:[a-zA-Z]{2}/)?download"));
    static const QRegularExpression siteRoot(QStringLiteral("^/(?:[a-zA-Z]{2})?/$"));
    if (_isCommunityLink(url)) return true;
    // The other windows of their own are the service's pages; an outside
    // address never gets a window that looks like the program's.
    if (!WebAddresses::isServiceWebPage(url)) return false;
    const QString path = url.path(QUrl::FullyEncoded);
    const QUrlQuery query(url);

    QSet<QString> names;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) names.insert(name);
    const QString aiType = query.queryItemValue(QStringLiteral("gfAiType"), QUrl::FullyDecoded);
    const bool analysis = analysisDoc.match(path).hasMatch() && names.size() >= 2 &&
                          (aiType == u"analysis" || aiType == u"imgAnalysis");
    const bool download = downloadPage.match(path).hasMatch();
    const bool root = path == u"/" || siteRoot.match(path).hasMatch();
    return analysis || download || root;
}

NavigationRules::WindowTarget NavigationRules::windowTarget(const QUrl& url) {
    if (WebAddresses::isServiceWebPage(url) || WebAddresses::isSignInEndpoint(url) || _isCommunityLink(url) ||
        isServiceBlob(url))
        return WindowTarget::popup;
    return browserMayOpen(url) ? WindowTarget::browser : WindowTarget::refused;
}

bool NavigationRules::browserMayOpen(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return !url.host().isEmpty() ? scheme == u"https" || scheme == u"http" : scheme == u"mailto";
}

bool NavigationRules::_serviceShows(const QUrl& url) {
    // Besides the pages: the service's blob exports and the image downloads
    // the host decodes, which the engine turns into downloads.
    return WebAddresses::isServiceWebPage(url) || isServiceBlob(url) ||
           (url.scheme() == u"data" && url.path().startsWith(QLatin1String("image/")));
}

bool NavigationRules::_shows(const QUrl& url) const {
    if (_role == WebViewRole::mainView) return _serviceShows(url) || WebAddresses::isSignInHost(url);
    // A pop-up besides only the site the host opened it for (the sign-in
    // provider, the community's hosts): it cannot wander to anyone else's.
    if (_isCommunityLink(url) && _isCommunityLink(_openedFor)) return true;
    return _serviceShows(url) || (browserMayOpen(url) && !url.host().isEmpty() &&
                                  url.scheme().compare(_openedFor.scheme(), Qt::CaseInsensitive) == 0 &&
                                  url.host().compare(_openedFor.host(), Qt::CaseInsensitive) == 0 &&
                                  url.port() == _openedFor.port());
}

NavigationActionPolicy NavigationRules::decide(const NavigationAction& action, const HomeDecision& askHome,
                                               const OpenInBrowser& openInBrowser) {
    if (!_isJudged(action)) return NavigationActionPolicy::allow;
    NavigationAction judged = action;
    judged.mayEndSignIn = _mayEndSignIn(action);
    if (const auto decision = askHome ? askHome(judged) : std::nullopt) return *decision;
    const NavigationActionPolicy policy = _undecided(action, openInBrowser);
    if (policy == NavigationActionPolicy::allow) _follow(action);
    return policy;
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

void NavigationRules::hostWillLoad(const QUrl& url) {
    _hostLoadPending = true;
    _openedFor = url;
    _openedForSignIn = WebAddresses::isSignInEndpoint(url);
    _throughSignInProvider = WebAddresses::isSignInHost(url);
}

// The end of a sign-in is a service address that a provider's page sent
// this view to, directly or by its redirects; a page of anyone else that
// carries a login state is an ordinary navigation.
bool NavigationRules::_mayEndSignIn(const NavigationAction& action) const {
    if (_role == WebViewRole::popup && !_openedForSignIn) return false;
    if (!WebAddresses::isServiceWebPage(action.url)) return false;
    return action.isRedirect ? _throughSignInProvider : WebAddresses::isSignInHost(action.from);
}

void NavigationRules::_follow(const NavigationAction& action) {
    // A redirect keeps the provider's word only through the provider's and
    // the service's own hosts.
    const bool provider = WebAddresses::isSignInHost(action.url);
    if (action.isRedirect)
        _throughSignInProvider = provider || (_throughSignInProvider && WebAddresses::isServiceWebPage(action.url));
    else
        _throughSignInProvider = provider;
}

void NavigationRules::windowOpened(const QUrl& url) {
    _skipNextNavigation = true;
    _skipNavigationUrl = url;
    _windowOpenedAt = Clock::instance().now();
}

NavigationActionPolicy NavigationRules::_undecided(const NavigationAction& action, const OpenInBrowser& openInBrowser) {
    if (_skipNextNavigation) {
        // One navigation only, and only the opener's own to the window's address.
        _skipNextNavigation = false;
        const bool echo = Clock::instance().now() <= _windowOpenedAt.addMSecs(kWindowRequestEcho.count());
        if (action.url == _skipNavigationUrl && echo) return NavigationActionPolicy::cancel;
    }
    if (!_shows(action.url)) {
        if (openInBrowser && browserMayOpen(action.url)) openInBrowser(action.url);
        // The navigation under way ends here, and with it a provider's word.
        _throughSignInProvider = false;
        return NavigationActionPolicy::cancel;
    }
    return NavigationActionPolicy::allow;
}

NavigationActionPolicy NavigationRules::responsePolicy(const NavigationResponse&) {
    return NavigationActionPolicy::allow;
}
