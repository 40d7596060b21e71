#include "account/user_id.h"

#include <QRegularExpression>
#include <QStringList>

qint64 userIdFromToken(const QString& token) {
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (token.isEmpty()) return 0;
    const QStringList parts = QString(token).remove(u'"').split(u',');
    if (parts.size() < 2 || !decimal.match(parts[1]).hasMatch()) return 0;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok, 10);
    return ok ? id : 0;
}
