#include "core/provisioning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {
enum class Kind {
    text,      // any text but the empty one
    host,      // a host name, optionally with ":port"
    hostName,  // a host name alone: it is matched or joined without a port
    aesKey,    // 16 ASCII characters: the AES-128 key and IV of the reports
    hexKey,    // 32 hexadecimal digits
};

struct Required {
    const char* pointer;
    Kind kind;
};

// Every key the program reads; checked at load so a broken file stops start-up
// with a clear message instead of failing later in some corner.
const Required kRequired[] = {
    {"/webHosts/mainland", Kind::host},        {"/webHosts/international", Kind::host},
    {"/webHosts/mainlandDev", Kind::host},     {"/webHosts/internationalDev", Kind::host},
    {"/apiDomain", Kind::host},                {"/downloadHost", Kind::host},
    {"/clientKey", Kind::hexKey},              {"/crypto/459/appId", Kind::text},
    {"/crypto/459/secretKey", Kind::aesKey},   {"/crypto/460/appId", Kind::text},
    {"/crypto/460/secretKey", Kind::aesKey},   {"/sls/endpoint", Kind::hostName},
    {"/sls/project", Kind::hostName},          {"/signInHosts/dingtalk", Kind::host},
    {"/signInHosts/qq", Kind::host},           {"/signInHosts/apple", Kind::host},
    {"/signInHosts/facebook", Kind::host},     {"/signInHosts/google", Kind::host},
    {"/discordDomain", Kind::hostName},        {"/webview2DownloadUrl", Kind::text},
    {"/copyright", Kind::text},
};

// Letters, digits and inner hyphens, 1 to 63 per label, 253 in all.
bool isHostName(const QString& text) {
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (text.isEmpty() || text.size() > 253) return false;
    for (const QString& part : text.split(u'.'))
        if (!label.match(part).hasMatch()) return false;
    return true;
}

bool isHost(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return isHostName(text);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString port = text.mid(colon + 1);
    return isHostName(text.left(colon)) && digits.match(port).hasMatch() && port.toInt() >= 1 &&
           port.toInt() <= 65535;
}

bool isAesKey(const QString& text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isHexKey(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex.match(text).hasMatch();
}

// A key as one step of a JSON pointer.
std::string pointerStep(const std::string& key) {
    std::string step;
    for (const char c : key) step += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    return step;
}

void collectPlaceholders(const nlohmann::ordered_json& value, const std::string& pointer, QStringList& found) {
    if (value.is_string()) {
        if (Provisioning::isPlaceholder(QString::fromStdString(value.get<std::string>())))
            found << QStringLiteral("\"%1\"").arg(QString::fromStdString(pointer));
    } else if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            collectPlaceholders(item, pointer + '/' + pointerStep(key), found);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            collectPlaceholders(value[i], pointer + '/' + std::to_string(i), found);
    }
}

void validate(const nlohmann::ordered_json& doc, const QString& path) {
    auto fail = [&](const QString& problem) {
        throw ProvisioningError(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), problem).toStdString());
    };
    if (!doc.is_object()) fail(QStringLiteral("the document is not a JSON object"));
    // A file still as the repository ships it says so before any other fault.
    QStringList placeholders;
    collectPlaceholders(doc, std::string(), placeholders);
    if (placeholders.size() == 1) fail(placeholders.first() + QStringLiteral(" still holds a placeholder"));
    if (placeholders.size() > 1) fail(placeholders.join(QStringLiteral(", ")) + QStringLiteral(" still hold placeholders"));
    for (const auto& [pointer, kind] : kRequired) {
        const QString name = QString::fromLatin1(pointer);
        const nlohmann::ordered_json::json_pointer p(pointer);
        if (!doc.contains(p) || !doc.at(p).is_string())
            fail(QStringLiteral("\"%1\" is missing or not text").arg(name));
        const QString value = QString::fromStdString(doc.at(p).get<std::string>());
        if (value.isEmpty()) fail(QStringLiteral("\"%1\" is empty").arg(name));
        if (kind == Kind::host && !isHost(value))
            fail(QStringLiteral("\"%1\" is not a host name (with an optional \":port\")").arg(name));
        if (kind == Kind::hostName && !isHostName(value))
            fail(QStringLiteral("\"%1\" is not a host name").arg(name));
        // The key itself is never repeated in the message.
        if (kind == Kind::aesKey && !isAesKey(value))
            fail(QStringLiteral("\"%1\" must be 16 ASCII characters (it has %2)").arg(name).arg(value.size()));
        if (kind == Kind::hexKey && !isHexKey(value))
            fail(QStringLiteral("\"%1\" must be 32 hexadecimal digits").arg(name));
    }
    const nlohmann::ordered_json::json_pointer domains("/serviceDomains");
    if (!doc.contains(domains) || !doc.at(domains).is_array() || doc.at(domains).size() != 2)
        fail(QStringLiteral("\"/serviceDomains\" must be a list of two texts"));
    for (const auto& d : doc.at(domains)) {
        if (!d.is_string()) fail(QStringLiteral("\"/serviceDomains\" must be a list of two texts"));
        if (d.get<std::string>().empty()) fail(QStringLiteral("\"/serviceDomains\" holds an empty text"));
    }
}
}  // namespace

nlohmann::ordered_json& Provisioning::_document() {
    static nlohmann::ordered_json loaded;
    auto* replacement = Replaceable<nlohmann::ordered_json, Provisioning>::replacement();
    return replacement ? *replacement : loaded;
}

QString Provisioning::defaultPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("provisioning.json"));
}

void Provisioning::load(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw ProvisioningError(
            QStringLiteral("%1: file not found").arg(QDir::toNativeSeparators(path)).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw ProvisioningError(QStringLiteral("%1: %2")
                                    .arg(QDir::toNativeSeparators(path), file.errorString())
                                    .toStdString());
    _document() = parse(file.readAll(), path);
}

nlohmann::ordered_json Provisioning::parse(const QByteArray& bytes, const QString& path) {
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw ProvisioningError(QStringLiteral("%1: malformed JSON (%2)")
                                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()))
                                    .toStdString());
    }
    validate(doc, path);
    return doc;
}

bool Provisioning::isPlaceholder(const QString& value) {
    return value.contains(QStringLiteral("placeholder"), Qt::CaseInsensitive);
}

const nlohmann::ordered_json& Provisioning::document() { return _document(); }

QString Provisioning::text(const char* pointer) {
    const nlohmann::ordered_json::json_pointer p(pointer);
    const auto& doc = _document();
    if (!doc.contains(p) || !doc.at(p).is_string())
        throw ProvisioningError(
            QStringLiteral("provisioning: \"%1\" is missing").arg(QString::fromLatin1(pointer)).toStdString());
    return QString::fromStdString(doc.at(p).get<std::string>());
}

QStringList Provisioning::texts(const char* pointer) {
    const nlohmann::ordered_json::json_pointer p(pointer);
    const auto& doc = _document();
    QStringList out;
    if (!doc.contains(p) || !doc.at(p).is_array())
        throw ProvisioningError(
            QStringLiteral("provisioning: \"%1\" is missing").arg(QString::fromLatin1(pointer)).toStdString());
    for (const auto& item : doc.at(p))
        if (item.is_string()) out << QString::fromStdString(item.get<std::string>());
    return out;
}
