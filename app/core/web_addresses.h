#pragma once
// The rules about web addresses that the views and their controllers share:
// the canonical form of API addresses, which pages are the service's own,
// and the sign-in endpoints with the sizes of their pop-up windows.

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

class WebAddresses {
public:
    enum class SignInProvider { dingtalk, qq, apple, facebook, google };

    // Read as a browser reads an address; throws only for text that cannot be one.
    static QString normalizeUrl(const QString& url);
    // A page of one of the service's web hosts (https, host and port as provisioned).
    static bool isServiceWebPage(const QUrl& url);
    // The origins of the service's web hosts, as a page reads location.origin.
    static QStringList serviceOrigins();
    // scheme://host[:port] of an address, as a page reads location.origin.
    static QString originOf(const QUrl& url);
    // An address on a sign-in provider's endpoint host (https, host and port).
    static bool isSignInHost(const QUrl& url);
    // An address that begins with a provider's sign-in endpoint.
    static bool isSignInEndpoint(const QUrl& url);
    // The login state an address carries at the end of an outside sign-in
    // ("state" with "action=login"); none for every other address.
    static std::optional<QString> signInState(const QUrl& url);
    // The address prefix of a provider's sign-in endpoint.
    static QString signInEndpoint(SignInProvider provider);
    // The pop-up size for a sign-in endpoint's address; none for other addresses.
    static std::optional<QSizeF> getWindowSizeByUrl(const QString& url);

private:
    static bool _sameHost(const QUrl& url, const QUrl& provisioned);
    struct SignInPopup {
        SignInProvider provider;
        QString endpoint;
        QSizeF size;
    };
    // In table order: the first endpoint an address contains decides its size.
    static const std::vector<SignInPopup>& _thirdPartyLoginPopupWindowSize();
};
