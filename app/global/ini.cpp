#include "global/ini.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace {
void setEntry(IniDocument::Entries& entries, const QString& key, const QString& value) {
    for (auto& [k, v] : entries) {
        if (k == key) {
            v = value;
            return;
        }
    }
    entries.emplace_back(key, value);
}

void writeEntries(QString& out, const IniDocument::Entries& entries) {
    QStringList lines;
    // An entry without a key would be written as " = value", which reads back
    // as a continuation of the entry before it; nothing can read it anyway.
    for (const auto& [k, v] : entries)
        if (!k.isEmpty()) lines << k + QStringLiteral(" = ") + v;
    out += lines.join(QLatin1Char('\n'));
    out += QLatin1Char('\n');
}

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

bool isComment(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// The blanks of the dialect around a header: ASCII white space only.
bool isBlankChar(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The text between "[" and "]" when the line is a section header: the first
// and last non-blank characters are the brackets and something not blank
// stands between them.
std::optional<QString> headerName(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankChar(line[begin])) ++begin;
    while (end > begin && isBlankChar(line[end - 1])) --end;
    if (end - begin < 2 || line[begin] != u'[' || line[end - 1] != u']') return std::nullopt;
    const QString inner = line.mid(begin + 1, end - begin - 2);
    if (std::all_of(inner.begin(), inner.end(), isBlankChar)) return std::nullopt;
    return inner;
}

[[noreturn]] void fail(int lineNumber, const QString& problem) {
    throw IniParseError(QStringLiteral("line %1: %2").arg(lineNumber).arg(problem).toStdString());
}
}  // namespace

IniDocument IniDocument::parseUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) throw IniParseError("the file is not UTF-8 text");
    return parse(text);
}

IniDocument IniDocument::parse(const QString& text) {
    static const QRegularExpression terminators(QStringLiteral("\r\n|\r|\n"));

    // Join continuation lines first, remembering where each logical line began.
    std::vector<std::pair<int, QString>> logical;
    const QStringList raw = text.split(terminators);
    for (int i = 0; i < raw.size(); ++i) {
        const QString& line = raw[i];
        if (isBlank(line) || isComment(line)) continue;
        if (line.front().isSpace() && !logical.empty()) {
            int start = 0;
            while (start < line.size() && line[start].isSpace()) ++start;
            logical.back().second += line.mid(start);
            continue;
        }
        logical.emplace_back(i + 1, line);
    }

    IniDocument doc;
    Entries* current = &doc._default;
    // Where each key of the current section sits, so a file reads in time
    // proportional to its size.
    QHash<QString, qsizetype> keys;
    QSet<QString> seen;
    for (const auto& [number, line] : logical) {
        if (const auto header = headerName(line)) {
            const QString name = header->trimmed();
            if (name.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0)
                fail(number, QStringLiteral("a section may not be named \"%1\"").arg(name));
            if (seen.contains(name)) fail(number, QStringLiteral("section [%1] repeats").arg(name));
            seen.insert(name);
            doc._sections.emplace_back(name, Entries{});
            current = &doc._sections.back().second;
            keys.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) fail(number, QStringLiteral("neither a section nor an entry"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (const auto known = keys.constFind(key); known != keys.cend()) {
            (*current)[*known].second = value;
        } else {
            keys.insert(key, qsizetype(current->size()));
            current->emplace_back(key, value);
        }
    }
    return doc;
}

QString IniDocument::write() const {
    QString out;
    writeEntries(out, _default);
    for (const auto& [name, entries] : _sections) {
        out += QLatin1Char('[') + name + QStringLiteral("]\n");
        writeEntries(out, entries);
    }
    return out;
}

IniDocument::Entries* IniDocument::section(const QString& name) {
    for (auto& [n, entries] : _sections)
        if (n == name) return &entries;
    return nullptr;
}

const IniDocument::Entries* IniDocument::section(const QString& name) const {
    for (const auto& [n, entries] : _sections)
        if (n == name) return &entries;
    return nullptr;
}

bool IniDocument::hasSection(const QString& name) const { return section(name) != nullptr; }

void IniDocument::addSection(const QString& name) {
    if (!hasSection(name)) _sections.emplace_back(name, Entries{});
}

QString IniDocument::get(const QString& sectionName, const QString& key) const {
    if (const Entries* entries = section(sectionName))
        for (const auto& [k, v] : *entries)
            if (k == key) return v;
    return {};
}

bool IniDocument::contains(const QString& sectionName, const QString& key) const {
    if (const Entries* entries = section(sectionName))
        for (const auto& [k, v] : *entries)
            if (k == key) return true;
    return false;
}

void IniDocument::set(const QString& sectionName, const QString& key, const QString& value) {
    addSection(sectionName);
    setEntry(*section(sectionName), key, value);
}
