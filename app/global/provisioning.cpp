#include "global/provisioning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
// Every key the program reads; checked at load so a broken file stops start-up
// with a clear message instead of failing later in some corner.
const char* const kRequiredTexts[] = {
    "/webHosts/mainland",      "/webHosts/international", "/webHosts/mainlandDev",
    "/webHosts/internationalDev", "/apiDomain",           "/downloadHost",
    "/clientKey",              "/crypto/459/appId",       "/crypto/459/secretKey",
    "/crypto/460/appId",       "/crypto/460/secretKey",   "/sls/endpoint",
    "/sls/project",            "/signInHosts/dingtalk",   "/signInHosts/qq",
    "/signInHosts/apple",      "/signInHosts/facebook",   "/signInHosts/google",
    "/discordDomain",          "/webview2DownloadUrl",    "/copyright",
};

void validate(const nlohmann::ordered_json& doc, const QString& path) {
    auto fail = [&](const QString& problem) {
        throw ProvisioningError(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), problem).toStdString());
    };
    if (!doc.is_object()) fail(QStringLiteral("the document is not a JSON object"));
    for (const char* pointer : kRequiredTexts) {
        const nlohmann::ordered_json::json_pointer p(pointer);
        if (!doc.contains(p) || !doc.at(p).is_string())
            fail(QStringLiteral("\"%1\" is missing or not text").arg(QString::fromLatin1(pointer)));
    }
    const nlohmann::ordered_json::json_pointer domains("/serviceDomains");
    if (!doc.contains(domains) || !doc.at(domains).is_array() || doc.at(domains).size() != 2)
        fail(QStringLiteral("\"/serviceDomains\" must be a list of two texts"));
    for (const auto& d : doc.at(domains))
        if (!d.is_string()) fail(QStringLiteral("\"/serviceDomains\" must be a list of two texts"));
}
}  // namespace

nlohmann::ordered_json& Provisioning::_document() {
    static nlohmann::ordered_json doc;
    return doc;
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
    const QByteArray bytes = file.readAll();
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw ProvisioningError(QStringLiteral("%1: malformed JSON (%2)")
                                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()))
                                    .toStdString());
    }
    validate(doc, path);
    _document() = std::move(doc);
}

void Provisioning::use(nlohmann::ordered_json document) { _document() = std::move(document); }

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
