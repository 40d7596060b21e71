#include "home/file_names.h"

#include <QRegularExpression>

namespace {
bool isControl(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f); }

// Windows opens the device, not a file, for these names with any extension.
bool isDeviceName(const QString& name) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9]|CONIN\\$|CONOUT\\$)(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}
}  // namespace

QString FileNames::plain(const QString& name) {
    QString text;
    text.reserve(name.size());
    for (const QChar c : name) {
        if (isControl(c)) continue;
        // "/" and "\" name folders, ":" a drive or a stream; the rest Windows refuses.
        text += QStringLiteral("/\\:*?\"<>|").contains(c) ? u'_' : c;
    }
    text = text.trimmed();
    // A leading dot hides the file; Windows drops trailing dots and blanks.
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u'.' || text[start].isSpace())) ++start;
    text.remove(0, start);
    while (!text.isEmpty() && (text.back() == u'.' || text.back().isSpace())) text.chop(1);
    if (isDeviceName(text)) text.prepend(u'_');
    return text;
}
