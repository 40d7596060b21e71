#pragma once
// Every rule that decides where a browser view's navigation may go. The
// engine page asks, the view's controller and the home page carry out what
// is decided here; none of them holds a rule of its own.
//
// In the order they apply to one navigation of a view:
//   1. a sub-frame's navigation, and the host's own first load of a pop-up
//      it opened, go through unasked;
//   2. the home page's policy: an address that opens in a window of its own,
//      and the end of an outside sign-in (homeAction), which counts only for
//      a navigation from a sign-in provider's page (mayEndSignIn);
//   3. with no decision from 2, the opener's own navigation to the address
//      of a window it just asked for is cancelled once;
//   4. the main view shows only the service's pages and the sign-in
//      providers', a pop-up besides only the site it was opened for: any
//      other address goes to the default browser instead.
// decide() applies them in this order. A window the page asks for opens by
// windowTarget. A download's navigation response is let through
// (responsePolicy).

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "engine/web_view_types.h"

// Which view a controller serves: the main view shows only the service.
enum class WebViewRole { mainView, popup };

class NavigationRules {
public:
    explicit NavigationRules(WebViewRole role = WebViewRole::popup) : _role(role) {}

    // ---- the home page's policy, the same for the main view and every pop-up ----

    enum class HomeAction {
        none,           // no decision: rules 3 and 4 and then the engine go on
        openInPopup,    // open the address in a window of its own; this view stays
        finishSignIn,   // an outside provider's redirect with the login state: sign in, hide the pop-up
    };
    // `state` receives the login state for finishSignIn.
    static HomeAction homeAction(const NavigationAction& action, QString* state = nullptr);

    // ---- where a window the page asks for opens ----

    enum class WindowTarget {
        popup,    // the host's own pop-up window
        browser,  // the default browser: an outside address
        refused,  // neither: a scheme no browser should be handed
    };
    static WindowTarget windowTarget(const QUrl& url);
    // Whether the default browser may be handed the address (http, https, mailto).
    static bool browserMayOpen(const QUrl& url);

    // ---- one view's memory of the navigations the host itself causes ----

    // The answer to one navigation of this view. `askHome` puts it to the
    // home page's policy (rule 2), which may take no decision.
    using HomeDecision = std::function<std::optional<NavigationActionPolicy>(const NavigationAction& action)>;
    // Hands an address the main view does not show to the default browser.
    using OpenInBrowser = std::function<void(const QUrl& url)>;
    NavigationActionPolicy decide(const NavigationAction& action, const HomeDecision& askHome,
                                  const OpenInBrowser& openInBrowser = {});

    // The host is about to load a pop-up's first address itself.
    void hostWillLoad(const QUrl& url);
    // This view's page asked for a window at `url`, which the host opened.
    void windowOpened(const QUrl& url);
    // The program loads an address in this view itself: never the navigation
    // a window request may cause (the engine would cancel the reload after an
    // outside sign-in).
    void programWillLoad() { _skipNextNavigation = false; }
    bool skipNextNavigation() const { return _skipNextNavigation; }

    // A blob export stays a download: the engine writes it to the file the
    // user picks, with no copy crossing the bridge.
    static NavigationActionPolicy responsePolicy(const NavigationResponse& response);

private:
    // Addresses that leave the main view for a window of their own.
    static bool _opensInPopup(const QUrl& url);
    static bool _isCommunityLink(const QUrl& url);
    // What every view may show: the service's own.
    static bool _serviceShows(const QUrl& url);
    // What this view may show.
    bool _shows(const QUrl& url) const;
    bool _isJudged(const NavigationAction& action);
    bool _mayEndSignIn(const NavigationAction& action) const;
    void _follow(const NavigationAction& action);
    NavigationActionPolicy _undecided(const NavigationAction& action, const OpenInBrowser& openInBrowser);

    WebViewRole _role;
    bool _hostLoadPending = false;
    // A pop-up's first address, which the host chose.
    QUrl _openedFor;
    // A pop-up the host opened for a sign-in provider's endpoint.
    bool _openedForSignIn = false;
    // The navigation under way went through a provider's page (its redirects included).
    bool _throughSignInProvider = false;
    bool _skipNextNavigation = false;
    QUrl _skipNavigationUrl;
    QDateTime _windowOpenedAt;
};
