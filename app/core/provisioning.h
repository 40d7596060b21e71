#pragma once
// The maker's build settings: hosts, keys and texts that are never constants in
// the code. Read once from provisioning.json beside the executable; tests put
// their own document in place (Replaceable<nlohmann::ordered_json, Provisioning>).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/replaceable.h"

class ProvisioningError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Provisioning {
public:
    // Loads the file; a missing or malformed file throws a ProvisioningError
    // whose text names the file and the problem.
    static void load(const QString& path);
    // The checked document of the file's bytes; throws a ProvisioningError
    // naming `path` and the problem.
    static nlohmann::ordered_json parse(const QByteArray& bytes, const QString& path);
    // The file beside the running executable.
    static QString defaultPath();
    // A value the maker has not filled in yet, as production.json ships them
    // (the build refuses such a file by the same rule).
    static bool isPlaceholder(const QString& value);

    // The text at a JSON pointer such as "/webHosts/mainland"; throws when it
    // is absent or not text.
    static QString text(const char* pointer);
    static QStringList texts(const char* pointer);
    static const nlohmann::ordered_json& document();

private:
    static nlohmann::ordered_json& _document();
};
