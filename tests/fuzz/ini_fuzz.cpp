// config.ini bytes of any shape, read as the program reads the file (strict
// UTF-8, then the dialect): a clear IniParseError or a document whose written
// form reads back to itself. The same bytes, as text the program never parsed,
// go through the setters as values (and keys) and must read back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/ini.h"

namespace {
using Entries = std::vector<std::pair<QString, QString>>;

// Stores each entry in section "Main" beside a known one, as the track info
// stores its texts together; a key no line could carry is refused and left
// out. The written file must give back every stored value (the last one of a
// repeated key) and the known entry, and read back to itself.
void storeAndReadBack(IniDocument doc, const Entries& entries) {
    const QString main = QStringLiteral("Main");
    const QString language = QStringLiteral("Language");
    doc.set(main, language, QStringLiteral("Japanese"));
    Entries stored;
    for (const auto& [key, value] : entries) {
        try {
            doc.set(main, key, value);
        } catch (const std::invalid_argument&) {
            continue;
        }
        stored.emplace_back(key, value);
    }
    const QString written = doc.write();
    const IniDocument read = IniDocument::parseUtf8(written.toUtf8());
    bool languageStored = false;
    for (auto entry = stored.begin(); entry != stored.end(); ++entry) {
        languageStored = languageStored || entry->first == language;
        const bool setAgain = std::any_of(entry + 1, stored.end(), [&](const auto& later) {
            return later.first == entry->first;
        });
        if (!setAgain && read.get(main, entry->first) != entry->second) std::abort();
    }
    if (!languageStored && read.get(main, language) != u"Japanese") std::abort();
    // The entries before any section are not the stored ones': they stay,
    // but for one without a key, which has no line.
    Entries before = doc.defaultEntries();
    std::erase_if(before, [](const auto& entry) { return entry.first.isEmpty(); });
    if (read.defaultEntries() != before) std::abort();
    if (read.write() != written) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Text from outside (the attribution answer's fields are one byte per
    // character), from UTF-8, and raw UTF-16 with lone surrogates: as values,
    // and as keys.
    const QString latin1 = QString::fromLatin1(bytes);
    const QString utf8 = QString::fromUtf8(bytes);
    const QString utf16(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    const QString x = QStringLiteral("x");
    // ASCII reads alike as Latin-1 and UTF-8: that text is stored once.
    const bool ascii = utf8 == latin1;
    Entries values{{QStringLiteral("AppType"), latin1}, {QStringLiteral("VisitorID"), utf16}};
    Entries keys{{latin1, x}, {utf16, x}};
    if (!ascii) {
        values.emplace_back(QStringLiteral("GAID"), utf8);
        keys.emplace_back(utf8, x);
    }
    storeAndReadBack(IniDocument(), values);
    storeAndReadBack(IniDocument(), keys);

    IniDocument doc;
    try {
        doc = IniDocument::parseUtf8(bytes);
    } catch (const IniParseError&) {
        return 0;
    }
    // Once read, the written form must read back, to itself: an error here is a finding.
    const QString written = doc.write();
    if (IniDocument::parseUtf8(written.toUtf8()).write() != written) std::abort();
    // What the start-up reads and writes back, and a value stored into the
    // file read in: the entries before any section stay.
    (void)doc.get(QStringLiteral("Main"), QStringLiteral("Language"));
    storeAndReadBack(doc, {{QStringLiteral("ClearCache"), QStringLiteral("false")}, {QStringLiteral("GAID"), latin1}});
    return 0;
}
