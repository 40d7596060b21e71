#pragma once
// With diagnostics on, what a page writes to its console as a warning or an
// error, its uncaught errors and unhandled rejections among them, goes to the
// day's log (masked and escaped as every line), so that a supporter sees why
// a page failed. The program's own page scripts stay out.

#include <QUrl>

#include "engine/web_view_types.h"

namespace PageConsoleLog {
// `pageUrl`: the address of the view's page.
void note(const ConsoleMessage& message, const QUrl& pageUrl);
}  // namespace PageConsoleLog
