#pragma once
// The INI dialect of config.ini: comments, continuation lines, a default
// section, and a written form that always starts with the default section.
// A value that would not read back as written (a line break, white space at
// either end, a control character, the quoted form of such a value) is
// written in double quotes with backslash escapes; any other value is written
// as it is. Reading takes a quoted text for the value it stands for only when
// that value needs the quotes: `Env = "DEV"` is the text "DEV" in quotes.

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

class IniParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniDocument {
public:
    using Entries = std::vector<std::pair<QString, QString>>;

    // Throws IniParseError (with the line number) for an unreadable text.
    static IniDocument parse(const QString& text);
    // The file's bytes, which must be UTF-8 throughout; throws IniParseError.
    static IniDocument parseUtf8(const QByteArray& bytes);
    QString write() const;

    bool hasSection(const QString& name) const;
    void addSection(const QString& name);
    // "" when the section or the key is absent.
    QString get(const QString& section, const QString& key) const;
    bool contains(const QString& section, const QString& key) const;
    // Adds the section when missing; a new key goes to the end, a known key
    // keeps its place. Any value is taken; a section name or key that could
    // not be read back from the written file throws std::invalid_argument.
    void set(const QString& section, const QString& key, const QString& value);
    // The section and its entries go; nothing when there is none.
    void removeSection(const QString& name);

    const Entries& defaultEntries() const { return _default; }

private:
    Entries* _section(const QString& name);
    const Entries* _section(const QString& name) const;

    Entries _default;
    std::vector<std::pair<QString, Entries>> _sections;
};
