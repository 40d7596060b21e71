#pragma once
// The user id carried by an API token, by one rule for the account client and
// the response cache: the second comma-separated field, 0 when it is not a
// plain decimal integer.

#include <QString>
#include <QtGlobal>

// Double quotes (the page's local storage keeps the token quoted) are ignored;
// spaces, signs only at the front, and values beyond 64 bits give 0.
qint64 userIdFromToken(const QString& token);
