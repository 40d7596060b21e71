/*
 * Decides whether a text may be opened as a page of the service, and gives either the address or a
 * short reason. Cheap checks on the raw text come first, then the scheme picks one of two ways to
 * an address: built on the home page's host, or parsed as it stands. Both ways meet again in the
 * last checks on host and sign-in state.
 */
#include "desktop/desktop_link.h"

#include <QStringList>
#include <algorithm>

#include "core/web_addresses.h"

namespace {
DesktopLink::Resolved refused(const char* why) { return {std::nullopt, QString::fromLatin1(why)}; }

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}
}  // namespace

DesktopLink::Resolved DesktopLink::resolve(const QString& text, const QUrl& homePage) {
    if (text.size() > kMaxLength) return refused("longer than the limit");
    if (text.isEmpty() || hasControlCharacter(text)) return refused("not an address");

    std::optional<QUrl> address;
    const qsizetype colon = text.indexOf(u':');
    // Without a colon, or with one in first place, the scheme stays empty and the text is refused
    // as another scheme.
    const QString scheme = colon > 0 ? text.left(colon).toLower() : QString();
    if (scheme == kScheme) {
        address = _fromOwnScheme(text.mid(colon + 1), homePage);
        if (!address) return refused("not a page of the service");
    } else if (scheme == u"https") {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || !url.userInfo().isEmpty() || !WebAddresses::isServiceWebPage(url))
            return refused("not a page of the service");
        if (_climbsAboveRoot(url.path(QUrl::FullyEncoded))) return refused("a path that leaves the service");
        address = url;
    } else {
        return refused("another scheme");
    }
    // For the program's own scheme this is the first look at the built address; it also fails when
    // the home page itself is not on a service host.
    if (!address->isValid() || !WebAddresses::isServiceWebPage(*address)) return refused("not a page of the service");
    // A sign-in ends in the provider's redirect inside a view, never in a link
    // someone sent: that would sign the user in to the sender's account.
    if (WebAddresses::signInState(*address))
        return refused("the end of a sign-in");
    return {address, QString()};
}

std::optional<QUrl> DesktopLink::_fromOwnScheme(const QString& rest, const QUrl& homePage) {
    // Read by hand: as an address, PATH's first part would be a host name and lose its case.
    if (!rest.startsWith(QStringLiteral("//"))) return std::nullopt;
    QString path = rest.mid(2);
    QString query;
    QString fragment;
    bool hasQuery = false;
    bool hasFragment = false;
    // The fragment is cut off before the query, because a "?" behind the "#" belongs to the
    // fragment: "a#b?c" has no query.
    if (const qsizetype hash = path.indexOf(u'#'); hash >= 0) {
        fragment = path.mid(hash + 1);
        path.truncate(hash);
        hasFragment = true;
    }
    if (const qsizetype question = path.indexOf(u'?'); question >= 0) {
        query = path.mid(question + 1);
        path.truncate(question);
        hasQuery = true;
    }
    while (path.startsWith(u'/')) path.remove(0, 1);
    if (_climbsAboveRoot(path)) return std::nullopt;

    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(homePage.host());
    // port() is -1 when the home page names none, and setPort() reads that as no port.
    url.setPort(homePage.port());
    url.setPath(u'/' + path, QUrl::TolerantMode);
    if (hasQuery) url.setQuery(query, QUrl::TolerantMode);
    if (hasFragment) url.setFragment(fragment, QUrl::TolerantMode);
    return url;
}

// Keeps a running depth, not a total: "a/../../b" goes 1, 0, -1 and climbs, while "a/b/../c" ends
// at 2. "../a" climbs too, although its sum is 0.
bool DesktopLink::_climbsAboveRoot(const QString& path) {
    // Encoded dots and slashes count as what a server may read them as.
    QString decoded = path;
    decoded.replace(QStringLiteral("%2e"), QStringLiteral("."), Qt::CaseInsensitive);
    decoded.replace(QStringLiteral("%2f"), QStringLiteral("/"), Qt::CaseInsensitive);
    decoded.replace(QStringLiteral("%5c"), QStringLiteral("/"), Qt::CaseInsensitive);
    decoded.replace(u'\\', u'/');
    qsizetype depth = 0;
    // Empty segments add no depth, so the second ".." of "a//../.." already climbs.
    for (const QString& segment : decoded.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (--depth < 0) return true;
        } else if (segment != u".") {
            ++depth;
        }
    }
    return false;
}
