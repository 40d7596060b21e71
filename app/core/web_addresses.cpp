#include "core/web_addresses.h"

#include <QUrlQuery>

#include <QStringList>
#include <map>
#include <stdexcept>

#include "core/provisioning.h"

namespace {
// Form-style: unreserved characters stay, space becomes "+", the rest is
// percent-encoded, so equal maps always give equal text.
void appendFormEncodedByte(QByteArray& out, char c) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '*') {
        out += c;
    } else if (c == ' ') {
        out += '+';
    } else {
        out += '%';
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0xf];
    }
}

void appendFormEncoded(QByteArray& out, const QString& text) {
    // The UTF-8 bytes are made here, one character at a time, rather than in
    // a copy of the text. Decoded text has no lone surrogate; should one
    // come, the library's own conversion decides.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i].unicode();
        char32_t code = unit;
        if (QChar::isSurrogate(unit)) {
            if (!QChar::isHighSurrogate(unit) || i + 1 == text.size() || !text[i + 1].isLowSurrogate()) {
                for (const char c : QStringView(text).sliced(i).toUtf8()) appendFormEncodedByte(out, c);
                return;
            }
            code = QChar::surrogateToUcs4(char16_t(unit), text[++i].unicode());
        }
        if (code < 0x80) {
            appendFormEncodedByte(out, char(code));
        } else if (code < 0x800) {
            appendFormEncodedByte(out, char(0xc0 | (code >> 6)));
            appendFormEncodedByte(out, char(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            appendFormEncodedByte(out, char(0xe0 | (code >> 12)));
            appendFormEncodedByte(out, char(0x80 | ((code >> 6) & 0x3f)));
            appendFormEncodedByte(out, char(0x80 | (code & 0x3f)));
        } else {
            appendFormEncodedByte(out, char(0xf0 | (code >> 18)));
            appendFormEncodedByte(out, char(0x80 | ((code >> 12) & 0x3f)));
            appendFormEncodedByte(out, char(0x80 | ((code >> 6) & 0x3f)));
            appendFormEncodedByte(out, char(0x80 | (code & 0x3f)));
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" is a space and "%" with two hex digits a byte; any other "%" stays.
// `scratch` keeps its room from one part to the next.
QString formDecode(QByteArrayView text, QByteArray& scratch) {
    // Never longer than the text: written straight into the buffer.
    scratch.resize(text.size());
    char* to = scratch.data();
    const char* from = text.data();
    const char* const end = from + text.size();
    for (; from < end; ++from) {
        if (*from == '+') {
            *to++ = ' ';
        } else if (*from == '%' && end - from > 2 && hexValue(from[1]) >= 0 && hexValue(from[2]) >= 0) {
            *to++ = char(hexValue(from[1]) * 16 + hexValue(from[2]));
            from += 2;
        } else {
            *to++ = *from;
        }
    }
    return QString::fromUtf8(scratch.constData(), to - scratch.constData());
}
}  // namespace

const std::vector<WebAddresses::SignInPopup>& WebAddresses::_thirdPartyLoginPopupWindowSize() {
    static const std::vector<SignInPopup> table = [] {
        auto endpoint = [](const char* hostKey, const char* path) {
            return QStringLiteral("https://") + Provisioning::text(hostKey) + QLatin1String(path);
        };
        return std::vector<SignInPopup>{
            {SignInProvider::dingtalk, endpoint("/signInHosts/dingtalk", "/connect/qrconnect"), QSizeF(400, 520)},
            {SignInProvider::qq, endpoint("/signInHosts/qq", "/oauth2.0/authorize"), QSizeF(550, 740)},
            {SignInProvider::apple, endpoint("/signInHosts/apple", "/auth/authorize"), QSizeF(560, 720)},
            {SignInProvider::facebook, endpoint("/signInHosts/facebook", "/dialog/oauth"), QSizeF(1050, 680)},
            {SignInProvider::google, endpoint("/signInHosts/google", "/o/oauth2/auth"), QSizeF(500, 700)},
        };
    }();
    return table;
}

QString WebAddresses::signInEndpoint(SignInProvider provider) {
    for (const SignInPopup& row : _thirdPartyLoginPopupWindowSize())
        if (row.provider == provider) return row.endpoint;
    throw std::logic_error("a sign-in provider without an endpoint");
}

std::optional<QSizeF> WebAddresses::getWindowSizeByUrl(const QString& url) {
    for (const SignInPopup& row : _thirdPartyLoginPopupWindowSize())
        if (url.contains(row.endpoint)) return row.size;
    return std::nullopt;
}

namespace {
// The service's web hosts as addresses; a provisioned host may carry ":port".
std::vector<QUrl> serviceHosts() {
    std::vector<QUrl> hosts;
    for (const auto& entry : Provisioning::document().at("webHosts"))
        if (entry.is_string()) hosts.emplace_back(QStringLiteral("https://") + QString::fromStdString(entry.get<std::string>()));
    return hosts;
}
}  // namespace

bool WebAddresses::_sameHost(const QUrl& url, const QUrl& provisioned) {
    return url.scheme() == u"https" && !url.host().isEmpty() &&
           provisioned.host().compare(url.host(), Qt::CaseInsensitive) == 0 && provisioned.port(443) == url.port(443);
}

bool WebAddresses::isServiceWebPage(const QUrl& url) {
    for (const QUrl& host : serviceHosts())
        if (_sameHost(url, host)) return true;
    return false;
}

QStringList WebAddresses::serviceOrigins() {
    QStringList origins;
    for (QUrl host : serviceHosts()) {
        host.setScheme(QStringLiteral("https"));
        origins << originOf(host);
    }
    return origins;
}

QString WebAddresses::originOf(const QUrl& url) {
    // As a browser writes an origin: the host in lower case, no default port.
    QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    const int defaultPort = url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1;
    if (url.port() != -1 && url.port() != defaultPort) origin += u':' + QString::number(url.port());
    return origin;
}

bool WebAddresses::isSignInHost(const QUrl& url) {
    for (const SignInPopup& row : _thirdPartyLoginPopupWindowSize())
        if (_sameHost(url, QUrl(row.endpoint))) return true;
    return false;
}

bool WebAddresses::isSignInEndpoint(const QUrl& url) {
    if (!isSignInHost(url)) return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    for (const SignInPopup& row : _thirdPartyLoginPopupWindowSize())
        if (text.startsWith(row.endpoint)) return true;
    return false;
}

QString WebAddresses::normalizeUrl(const QString& url) {
    // As a browser reads it: characters outside the grammar (a raw space, "{",
    // a stray "%") are percent-encoded, not refused.
    const QUrl uri(url, QUrl::TolerantMode);
    if (url.isEmpty()) return url;  // an empty reference, though Qt calls it invalid
    if (!uri.isValid()) throw std::runtime_error("not a valid address: " + uri.errorString().toStdString());
    if (!uri.hasQuery()) return url;

    // The parts are views of the query's bytes, each copied once to decode it:
    // an address with hundreds of parameters makes no string per part.
    const QByteArray encoded = uri.query(QUrl::FullyEncoded).toUtf8();
    std::map<QString, QString> parameters;  // ordered by key, code unit by code unit
    QByteArray scratch;
    for (qsizetype begin = 0; begin <= encoded.size();) {
        qsizetype end = encoded.indexOf('&', begin);
        if (end < 0) end = encoded.size();
        const QByteArrayView pair = QByteArrayView(encoded).sliced(begin, end - begin);
        begin = end + 1;
        if (pair.isEmpty()) continue;
        const qsizetype equals = pair.indexOf('=');
        QString key = formDecode(equals < 0 ? pair : pair.first(equals), scratch);
        parameters.insert_or_assign(std::move(key),
                                    equals < 0 ? QString() : formDecode(pair.sliced(equals + 1), scratch));
    }
    if (parameters.size() == 1) return url;

    for (const char* removed : {"auth_key", "Expires", "rnd"}) parameters.erase(QString::fromLatin1(removed));
    QByteArray query;
    for (const auto& [key, value] : parameters) {
        if (key.isEmpty() || value.isEmpty()) continue;
        if (!query.isEmpty()) query += '&';
        appendFormEncoded(query, key);
        query += '=';
        appendFormEncoded(query, value);
    }

    QString text = uri.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
    if (!query.isEmpty()) text += u'?' + QString::fromLatin1(query);
    if (uri.hasFragment()) text += u'#' + uri.fragment(QUrl::FullyEncoded);
    return text;
}

std::optional<QString> WebAddresses::signInState(const QUrl& url) {
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (state.isEmpty() || query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded) != u"login")
        return std::nullopt;
    return state;
}
