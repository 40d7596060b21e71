#include "core/ini.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace {
// Characters a value never holds as they are in the file: line breaks and other
// controls, the separators some editors break lines at, and a surrogate
// without its other half, which UTF-8 cannot carry.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool hasLoneSurrogate(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate()) return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate()) return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// The digit's value, or -1.
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// The value of a written quoted form: the text between the double quotes with
// \\, \", \n, \r, \t and \uXXXX replaced. Anything else, a lone backslash or
// an unescaped quote inside included, is not a quoted form and reads as it is,
// as it did before values were ever quoted.
std::optional<QString> unquote(QStringView text) {
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"') return std::nullopt;
    const QStringView inner = text.sliced(1, text.size() - 2);
    // Every escape is longer than what it stands for: the value fits the text.
    QString out(inner.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == u'"') return std::nullopt;
        if (c != u'\\') {
            *to++ = c;
            continue;
        }
        if (++i == inner.size()) return std::nullopt;
        switch (inner[i].unicode()) {
        case u'\\': *to++ = u'\\'; break;
        case u'"': *to++ = u'"'; break;
        case u'n': *to++ = u'\n'; break;
        case u'r': *to++ = u'\r'; break;
        case u't': *to++ = u'\t'; break;
        case u'u': {
            if (i + 4 >= inner.size()) return std::nullopt;
            char16_t unit = 0;
            for (const QChar digit : inner.sliced(i + 1, 4)) {
                const int value = hexValue(digit);
                if (value < 0) return std::nullopt;
                unit = char16_t(unit * 16 + value);
            }
            *to++ = QChar(unit);
            i += 4;
            break;
        }
        default: return std::nullopt;
        }
    }
    out.truncate(to - out.constData());
    return out;
}

// Appends in place: a value of a few kilobytes of controls makes no string
// per character.
void appendQuoted(QString& out, QStringView value) {
    static constexpr char16_t hexDigits[] = u"0123456789abcdef";
    // Room for the longest form, six characters for each; what is left over
    // is cut off at the end.
    const qsizetype start = out.size();
    out.resize(start + 2 + 6 * value.size());
    QChar* to = out.data() + start;
    auto put = [&](std::initializer_list<char16_t> units) {
        for (const char16_t unit : units) *to++ = QChar(unit);
    };
    *to++ = u'"';
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\') put({u'\\', u'\\'});
        else if (c == u'"') put({u'\\', u'"'});
        else if (c == u'\n') put({u'\\', u'n'});
        else if (c == u'\r') put({u'\\', u'r'});
        else if (c == u'\t') put({u'\\', u't'});
        else if (isControl(c) || hasLoneSurrogate(value, i)) {
            const char16_t u = c.unicode();
            put({u'\\', u'u', hexDigits[u >> 12], hexDigits[(u >> 8) & 0xf], hexDigits[(u >> 4) & 0xf],
                 hexDigits[u & 0xf]});
        } else *to++ = c;
    }
    *to++ = u'"';
    out.truncate(to - out.constData());
}

// A value goes into the file as it is when reading the line gives it back, and
// in quotes otherwise: white space at either end would be trimmed away, a
// control would break the line, and a key read from a file may open with "["
// (were the value to close with "]", the line would read back as a header).
bool isWrittenQuoted(const QString& key, QStringView value);

// What the text after "=" stands for when it is quoted: the value it is the
// written form of. A quoted text of a value that needs no quotes, as a user
// may type (Env = "DEV"), is taken as it stands, as it always was.
std::optional<QString> quotedValue(const QString& key, QStringView text) {
    auto value = unquote(text);
    if (value && !isWrittenQuoted(key, *value)) value.reset();
    return value;
}

bool isWrittenQuoted(const QString& key, QStringView value) {
    if (value.isEmpty()) return false;
    if (key.startsWith(u'[') && value.back() == u']') return true;
    if (value.front().isSpace() || value.back().isSpace()) return true;
    for (qsizetype i = 0; i < value.size(); ++i)
        if (isControl(value[i]) || hasLoneSurrogate(value, i)) return true;
    // Text that would be taken for the written form of another value; what
    // is inside the quotes is shorter, so this ends.
    return quotedValue(key, value).has_value();
}

// A name is written as it is, so it must read back as it is: no white space at
// either end, no line break or other control, nothing the line would be taken
// for (a comment, a header, the "=" of an entry).
bool isWritableName(const QString& name) {
    if (name.isEmpty() || name.front().isSpace() || name.back().isSpace()) return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isControl(name[i]) || hasLoneSurrogate(name, i)) return false;
    return true;
}

void checkKey(const QString& key) {
    if (!isWritableName(key) || key.contains(u'=') || key.front() == u';' || key.front() == u'#' ||
        key.front() == u'[')
        throw std::invalid_argument("config.ini cannot hold the key \"" + key.toStdString() + '"');
}

void checkSectionName(const QString& name) {
    if (!isWritableName(name) || name.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0)
        throw std::invalid_argument("config.ini cannot hold the section \"" + name.toStdString() + '"');
}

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
    // An entry without a key would be written as " = value", which reads back
    // as a continuation of the entry before it; nothing can read it anyway.
    bool first = true;
    for (const auto& [k, v] : entries) {
        if (k.isEmpty()) continue;
        if (!first) out += u'\n';
        first = false;
        out += k;
        out += u" = ";
        if (isWrittenQuoted(k, v)) appendQuoted(out, v);
        else out += v;
    }
    out += u'\n';
}

// White space is the same everywhere in the dialect (blank lines, continuations,
// trimming, headers): were it narrower around a header, an entry trimmed of a
// wider blank could be written back as a line that reads as a header.
bool isBlankChar(QChar c) { return c.isSpace(); }

// The text between "[" and "]" when the line is a section header: the first
// and last non-blank characters are the brackets and something not blank
// stands between them.
std::optional<QStringView> headerName(QStringView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankChar(line[begin])) ++begin;
    while (end > begin && isBlankChar(line[end - 1])) --end;
    if (end - begin < 2 || line[begin] != u'[' || line[end - 1] != u']') return std::nullopt;
    const QStringView inner = line.sliced(begin + 1, end - begin - 2);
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

namespace {
// Builds the document from logical lines (continuations already joined).
class Reader {
public:
    explicit Reader(IniDocument::Entries& defaults, std::vector<std::pair<QString, IniDocument::Entries>>& sections)
        : _current(&defaults), _sections(sections) {}

    void take(int number, QStringView line) {
        if (const auto header = headerName(line)) {
            const QString name = header->trimmed().toString();
            if (name.compare(QStringLiteral("default"), Qt::CaseInsensitive) == 0)
                fail(number, QStringLiteral("a section may not be named \"%1\"").arg(name));
            if (_hasSection(name)) fail(number, QStringLiteral("section [%1] repeats").arg(name));
            _sections.emplace_back(name, IniDocument::Entries{});
            if (!_seen.isEmpty()) _seen.insert(name);
            else if (_sections.size() > kScanned)
                for (const auto& section : std::as_const(_sections)) _seen.insert(section.first);
            _current = &_sections.back().second;
            _keys.clear();
            return;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) fail(number, QStringLiteral("neither a section nor an entry"));
        QString key = line.left(eq).trimmed().toString();
        const QStringView text = line.mid(eq + 1).trimmed();
        QString value = quotedValue(key, text).value_or(text.toString());
        if (const qsizetype known = _indexOf(key); known >= 0) {
            (*_current)[known].second = std::move(value);
        } else {
            if (!_keys.isEmpty() || _current->size() >= kScanned) {
                if (_keys.isEmpty())
                    for (qsizetype i = 0; i < qsizetype(_current->size()); ++i) _keys.insert((*_current)[i].first, i);
                _keys.insert(key, qsizetype(_current->size()));
            }
            _current->emplace_back(std::move(key), std::move(value));
        }
    }

private:
    // A config.ini holds a handful of keys: up to this many are looked up by
    // scanning, beyond it by the tables below, which a small file never builds.
    static constexpr std::size_t kScanned = 16;

    qsizetype _indexOf(const QString& key) const {
        if (!_keys.isEmpty()) return _keys.value(key, -1);
        for (qsizetype i = 0; i < qsizetype(_current->size()); ++i)
            if ((*_current)[i].first == key) return i;
        return -1;
    }

    bool _hasSection(const QString& name) const {
        if (!_seen.isEmpty()) return _seen.contains(name);
        return std::any_of(_sections.begin(), _sections.end(), [&](const auto& section) { return section.first == name; });
    }

    IniDocument::Entries* _current;
    std::vector<std::pair<QString, IniDocument::Entries>>& _sections;
    // Where each key of the current section sits, and the sections' names, so
    // a large file reads in time proportional to its size.
    QHash<QString, qsizetype> _keys;
    QSet<QString> _seen;
};

qsizetype firstNonSpace(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && line[i].isSpace()) ++i;
    return i;
}
}  // namespace

IniDocument IniDocument::parse(const QString& text) {
    IniDocument doc;
    Reader reader(doc._default, doc._sections);

    // Lines end at "\r\n", "\r" or "\n". A line that starts with white space
    // continues the logical line before it; blank and comment lines are skipped
    // wherever they stand. Views keep the text in place: a line is copied only
    // when a continuation is joined to it.
    const QStringView all(text);
    int pendingNumber = 0;
    QStringView pending;
    QString joined;
    bool isJoined = false;
    auto flush = [&] {
        if (pendingNumber > 0) reader.take(pendingNumber, isJoined ? QStringView(joined) : pending);
        pendingNumber = 0;
        isJoined = false;
    };

    // The next "\n" and "\r" at or after the line's start, each searched for
    // again only once the line has passed it (-1: none is left).
    qsizetype nextLf = -2;
    qsizetype nextCr = -2;
    qsizetype pos = 0;
    for (int number = 1;; ++number) {
        if (nextLf != -1 && nextLf < pos) nextLf = all.indexOf(u'\n', pos);
        if (nextCr != -1 && nextCr < pos) nextCr = all.indexOf(u'\r', pos);
        qsizetype end = all.size();
        if (nextLf >= 0) end = nextLf;
        if (nextCr >= 0 && nextCr < end) end = nextCr;
        const QStringView line = all.sliced(pos, end - pos);
        const qsizetype start = firstNonSpace(line);
        const bool skipped = start == line.size() || line[start] == u';' || line[start] == u'#';
        if (!skipped) {
            if (start > 0 && pendingNumber > 0) {
                if (!isJoined) joined = pending.toString();
                isJoined = true;
                joined += line.sliced(start);
            } else {
                flush();
                pendingNumber = number;
                pending = line;
            }
        }
        if (end == all.size()) break;
        pos = end + (all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n' ? 2 : 1);
    }
    flush();
    return doc;
}

QString IniDocument::write() const {
    // Room for every line as it is; a quoted value may still grow it.
    qsizetype length = 1;
    auto room = [&](const Entries& entries) {
        for (const auto& [k, v] : entries) length += k.size() + v.size() + 4;
    };
    room(_default);
    for (const auto& [name, entries] : _sections) {
        length += name.size() + 4;
        room(entries);
    }
    QString out;
    out.reserve(length);
    writeEntries(out, _default);
    for (const auto& [name, entries] : _sections) {
        out += QLatin1Char('[') + name + QStringLiteral("]\n");
        writeEntries(out, entries);
    }
    // The reader drops a byte-order mark at the start of the file: a first key
    // that opens with one keeps it behind a mark of the file's own.
    if (out.startsWith(QChar(0xfeff))) out.prepend(QChar(0xfeff));
    return out;
}

IniDocument::Entries* IniDocument::_section(const QString& name) {
    for (auto& [n, entries] : _sections)
        if (n == name) return &entries;
    return nullptr;
}

const IniDocument::Entries* IniDocument::_section(const QString& name) const {
    for (const auto& [n, entries] : _sections)
        if (n == name) return &entries;
    return nullptr;
}

bool IniDocument::hasSection(const QString& name) const { return _section(name) != nullptr; }

void IniDocument::addSection(const QString& name) {
    if (hasSection(name)) return;
    checkSectionName(name);
    _sections.emplace_back(name, Entries{});
}

QString IniDocument::get(const QString& sectionName, const QString& key) const {
    if (const Entries* entries = _section(sectionName))
        for (const auto& [k, v] : *entries)
            if (k == key) return v;
    return {};
}

bool IniDocument::contains(const QString& sectionName, const QString& key) const {
    if (const Entries* entries = _section(sectionName))
        for (const auto& [k, v] : *entries)
            if (k == key) return true;
    return false;
}

void IniDocument::set(const QString& sectionName, const QString& key, const QString& value) {
    checkKey(key);
    addSection(sectionName);
    setEntry(*_section(sectionName), key, value);
}

void IniDocument::removeSection(const QString& name) {
    std::erase_if(_sections, [&](const auto& section) { return section.first == name; });
}
