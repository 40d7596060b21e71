#include "web_shell/page_console_log.h"

#include "base/logger_helper.h"

void PageConsoleLog::note(const ConsoleMessage& message, const QUrl& pageUrl) {
    if (!logger.diagnostics()) return;
    const bool error = message.level == ConsoleMessageLevel::error;
    if (!error && message.level != ConsoleMessageLevel::warning) return;
    // The program's own page scripts are the engine's user scripts.
    if (message.source.scheme() == u"userscript") return;
    // Where: the script's address and line, and the page when the script is another's.
    const QString source = loggedAddress(message.source);
    QString where = source + u':' + QString::number(message.line);
    if (const QString page = loggedAddress(pageUrl); page != source) where += QStringLiteral(" on ") + page;
    logger.w(QStringLiteral("page console %1: %2 (%3)")
                 .arg(error ? QStringLiteral("error") : QStringLiteral("warning"), message.message, where));
}
