#pragma once
// A script that the view injects into every page it loads.

#include <QString>
#include <QStringList>

enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };

struct UserScript {
    QString source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::atDocumentStart;
    bool forMainFrameOnly = true;
    QStringList allowedOriginRules{QStringLiteral("*")};
};
