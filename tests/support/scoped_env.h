#pragma once
// Sets or unsets environment variables for one test and restores them after.

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) qputenv(it->first.constData(), *it->second);
            else qunsetenv(it->first.constData());
        }
    }

    // An empty value unsets the variable.
    void set(const char* name, const QByteArray& value) {
        _saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isEmpty()) qunsetenv(name);
        else qputenv(name, value);
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> _saved;
};
