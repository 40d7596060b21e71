#pragma once
// A script that the view injects into every page it loads.

#include <QString>
#include <QStringList>

enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };

// The page's own script world, or the host's, which the page's scripts can
// neither see nor change (it shares only the document with them).
enum class ScriptWorld { page, host };

struct UserScript {
    QString source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::atDocumentStart;
    bool forMainFrameOnly = true;
    ScriptWorld world = ScriptWorld::page;
    QStringList allowedOriginRules{QStringLiteral("*")};
};
