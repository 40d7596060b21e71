// config.ini bytes of any shape, read as the program reads the file (strict
// UTF-8, then the dialect): a clear IniParseError or a document whose written
// form reads back to itself. The same bytes, as text the program never parsed,
// go through the setters as a value (and a key) and must read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "global/ini.h"

namespace {
// Stores `value` under `key` beside a known entry; the written file must give
// both back.
void storeAndReadBack(IniDocument doc, const QString& key, const QString& value) {
    doc.set(QStringLiteral("Main"), QStringLiteral("Language"), QStringLiteral("Japanese"));
    try {
        doc.set(QStringLiteral("Main"), key, value);
    } catch (const std::invalid_argument&) {
        return;  // a key no line could carry is refused
    }
    const QString written = doc.write();
    const IniDocument read = IniDocument::parseUtf8(written.toUtf8());
    if (read.get(QStringLiteral("Main"), key) != value) std::abort();
    if (key != u"Language" && read.get(QStringLiteral("Main"), QStringLiteral("Language")) != u"Japanese")
        std::abort();
    if (read.write() != written) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Text from outside (the attribution answer's fields are one byte per
    // character), from UTF-8, and raw UTF-16 with lone surrogates.
    const QString latin1 = QString::fromLatin1(bytes);
    const QString utf8 = QString::fromUtf8(bytes);
    const QString utf16(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    for (const QString* value : {&latin1, &utf8, &utf16}) {
        // ASCII reads the same as Latin-1 and UTF-8: the same text is stored once.
        if (value == &utf8 && utf8 == latin1) continue;
        storeAndReadBack(IniDocument(), QStringLiteral("AppType"), *value);
        storeAndReadBack(IniDocument(), *value, QStringLiteral("x"));
    }

    IniDocument doc;
    try {
        doc = IniDocument::parseUtf8(bytes);
    } catch (const IniParseError&) {
        return 0;
    }
    // Once read, the written form must read back, to itself: an error here is a finding.
    const QString written = doc.write();
    if (IniDocument::parseUtf8(written.toUtf8()).write() != written) std::abort();
    // What the start-up reads and writes back.
    IniDocument copy = doc;
    copy.set(QStringLiteral("Main"), QStringLiteral("ClearCache"), QStringLiteral("false"));
    (void)copy.get(QStringLiteral("Main"), QStringLiteral("Language"));
    if (IniDocument::parseUtf8(copy.write().toUtf8()).get(QStringLiteral("Main"), QStringLiteral("ClearCache")) !=
        u"false")
        std::abort();
    // A value stored into a file read in keeps the rest of it.
    storeAndReadBack(doc, QStringLiteral("GAID"), latin1);
    return 0;
}
