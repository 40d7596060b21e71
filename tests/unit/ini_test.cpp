#include <gtest/gtest.h>

#include "core/ini.h"

namespace {
struct RoundTrip {
    const char* name;
    const char* input;
    const char* written;
};

class IniRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(IniRoundTrip, WritesTheCanonicalForm) {
    const auto doc = IniDocument::parse(QString::fromUtf8(GetParam().input));
    EXPECT_EQ(doc.write().toStdString(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRoundTrip,
    testing::Values(
        RoundTrip{"Empty", "", "\n"},
        RoundTrip{"UnspacedAndSpaced", "[Main]\nClearCache=true\nEnv = DEV\n",
                  "\n[Main]\nClearCache = true\nEnv = DEV\n"},
        RoundTrip{"DefaultSectionFirst", "Top=1\n[Main]\nA=2\n", "Top = 1\n[Main]\nA = 2\n"},
        RoundTrip{"CommentsAndBlanksDropped", "; note\n# other\n\n[Main]\n  \nA=1\n",
                  "\n[Main]\nA = 1\n"},
        RoundTrip{"ContinuationAppendsDirectly", "[Main]\nA=one\n   two\n", "\n[Main]\nA = onetwo\n"},
        RoundTrip{"ValueKeepsLaterEquals", "[Main]\nA = b=c\n", "\n[Main]\nA = b=c\n"},
        RoundTrip{"CrLfLines", "[Main]\r\nA=1\r\nB=2\r\n", "\n[Main]\nA = 1\nB = 2\n"},
        RoundTrip{"LoneCrLines", "[Main]\rA=1\r\rB=2", "\n[Main]\nA = 1\nB = 2\n"},
        RoundTrip{"ContinuationAfterAComment", "[Main]\nA=one\n  ; note\n\ttwo\n", "\n[Main]\nA = onetwo\n"},
        RoundTrip{"SectionsInOrder", "[Main]\nA=1\n[Other]\nB=2\n", "\n[Main]\nA = 1\n[Other]\nB = 2\n"},
        RoundTrip{"EmptyKeyIsNotWrittenBack", "[Main]\nA=1\n=x\nB=2\n", "\n[Main]\nA = 1\nB = 2\n"},
        RoundTrip{"TrimmedHeader", "  [ Main ]  \nA=1\n", "\n[Main]\nA = 1\n"},
        RoundTrip{"HeaderBetweenTabs", "\t[Main]\t\nA=1\n", "\n[Main]\nA = 1\n"},
        RoundTrip{"RepeatedKeyKeepsItsPlaceAndTheLastValue", "[Main]\nA=1\nB=2\nA=3\n",
                  "\n[Main]\nA = 3\nB = 2\n"},
        RoundTrip{"SameKeyInTwoSections", "A=0\n[Main]\nA=1\n[Other]\nA=2\nA=3\n",
                  "A = 0\n[Main]\nA = 1\n[Other]\nA = 3\n"},
        // Any white space counts around a header, as everywhere else: the line
        // below once read as an entry "[e$" = "]" and was written back as a header.
        RoundTrip{"HeaderBeforeANoBreakSpace", "[Main]\n[e$= ]\u00a0\nA=1\n", "\n[Main]\n\n[e$=]\nA = 1\n"},
        RoundTrip{"BracketsInsideTheName", "[[Main]]\nA=1\n", "\n[[Main]]\nA = 1\n"},
        // A key that opens with "[" keeps a value that closes with "]" in
        // quotes, or the line would read back as a header.
        RoundTrip{"KeyOpeningABracketBeforeAValueClosingOne", "[x= \"b[Main]\"\n[Main]\nA=1\n",
                  "[x = \"b[Main]\"\n[Main]\nA = 1\n"},
        RoundTrip{"KeyOpeningABracketBeforeAnotherValue", "[x= b]c\n", "[x = b]c\n"},
        RoundTrip{"KeyOpeningABracketBeforeAQuotedValue", "[x= \"b]c\"\n", "[x = \"b]c\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class IniUnreadable : public testing::TestWithParam<const char*> {};

TEST_P(IniUnreadable, ThrowsWithTheLine) {
    EXPECT_THROW(IniDocument::parse(QString::fromUtf8(GetParam())), IniParseError);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniUnreadable,
                         testing::Values("[Main]\njust words\n", "[Main]\nA=1\n[Main]\nB=2\n",
                                         "[default]\nA=1\n", "[DeFault]\n", "[]\nA=1\n",
                                         "[   ]\n", "[Main\nA=1\n", "[Main]]x\n"));

// Small sections are looked up by scanning and large ones by a table: a
// repeated key keeps its place and a repeated section is refused either way.
TEST(IniDocument, RepeatsAreFoundInSectionsOfAnySize) {
    for (const int count : {1, 15, 16, 17, 40}) {
        QString text = QStringLiteral("[Main]\n");
        QString written = QStringLiteral("\n[Main]\n");
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("K%1=%1\n").arg(i);
            written += QStringLiteral("K%1 = %2\n").arg(i).arg(i == 0 ? QStringLiteral("last") : QString::number(i));
        }
        for (int i = 0; i < count; ++i) {
            text += QStringLiteral("[S%1]\n").arg(i);
            written += QStringLiteral("[S%1]\n\n").arg(i);
        }
        const IniDocument doc = IniDocument::parse(text + QStringLiteral("[Main2]\n"));
        EXPECT_EQ(doc.get(QStringLiteral("Main"), QStringLiteral("K0")), QStringLiteral("0")) << count;
        // The repeated key after all the others, in the first section.
        QString repeated = text;
        repeated.insert(repeated.indexOf(QStringLiteral("[S0]")), QStringLiteral("K0=last\n"));
        EXPECT_EQ(IniDocument::parse(repeated).write(), written) << count;
        for (const char* again : {"[Main]\n", "[S0]\n"})
            EXPECT_THROW(IniDocument::parse(text + QString::fromLatin1(again)), IniParseError) << count << again;
        EXPECT_THROW(IniDocument::parse(text + QStringLiteral("[S%1]\n").arg(count - 1)), IniParseError) << count;
    }
}

TEST(IniDocument, ErrorNamesTheLineInTheFile) {
    // Comments, continuations and both kinds of line end count as lines.
    try {
        IniDocument::parse(QStringLiteral("[Main]\r\nA=1\r\n  more\r; c\n\njust words\n"));
        FAIL() << "no error";
    } catch (const IniParseError& e) {
        EXPECT_STREQ(e.what(), "line 6: neither a section nor an entry");
    }
}

TEST(IniDocument, BytesMustBeUtf8Throughout) {
    EXPECT_EQ(IniDocument::parseUtf8("[Main]\nA=\xc3\xbc\n").get(QStringLiteral("Main"), QStringLiteral("A")),
              QStringLiteral("\u00fc"));
    EXPECT_THROW(IniDocument::parseUtf8("[Main]\nA=\xfc\n"), IniParseError);
    EXPECT_THROW(IniDocument::parseUtf8("[Main]\nA=\xed\xa0\x80\n"), IniParseError) << "a lone surrogate";
}

TEST(IniDocument, SetKeepsPlaceAndAppendsNewKeys) {
    auto doc = IniDocument::parse(QStringLiteral("[Main]\nA=1\nB=2\n"));
    doc.set(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("9"));
    doc.set(QStringLiteral("Main"), QStringLiteral("C"), QStringLiteral("3"));
    EXPECT_EQ(doc.write(), QStringLiteral("\n[Main]\nA = 9\nB = 2\nC = 3\n"));
}

TEST(IniDocument, SetAddsMissingSectionAtTheEnd) {
    auto doc = IniDocument::parse(QStringLiteral("[Other]\nX=1\n"));
    doc.set(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("1"));
    EXPECT_EQ(doc.write(), QStringLiteral("\n[Other]\nX = 1\n[Main]\nA = 1\n"));
}

TEST(IniDocument, RemoveSectionDropsOnlyThatSection) {
    auto doc = IniDocument::parse(QStringLiteral("top=0\n[Main]\nA=1\n[Permissions]\nx microphone=allow\n[Zed]\nZ=2\n"));
    doc.removeSection(QStringLiteral("Permissions"));
    doc.removeSection(QStringLiteral("permissions"));  // not the same name: nothing goes
    EXPECT_FALSE(doc.hasSection(QStringLiteral("Permissions")));
    EXPECT_EQ(doc.write(), QStringLiteral("top = 0\n[Main]\nA = 1\n[Zed]\nZ = 2\n"));
}

TEST(IniDocument, KeysAndSectionsAreCaseSensitive) {
    const auto doc = IniDocument::parse(QStringLiteral("[Main]\nenv=DEV\n"));
    EXPECT_EQ(doc.get(QStringLiteral("Main"), QStringLiteral("Env")), QString());
    EXPECT_EQ(doc.get(QStringLiteral("main"), QStringLiteral("env")), QString());
    EXPECT_EQ(doc.get(QStringLiteral("Main"), QStringLiteral("env")), QStringLiteral("DEV"));
}

// Whatever the program stores reads back the same from the file it writes,
// and the file stays one line per key.
struct StoredValue {
    const char* name;
    QString value;
    const char* line;  // the value's line in the written file
};

class IniStoredValue : public testing::TestWithParam<StoredValue> {};

TEST_P(IniStoredValue, ReadsBackFromTheWrittenFile) {
    IniDocument doc = IniDocument::parse(QStringLiteral("[Main]\nLanguage=Japanese\n"));
    doc.set(QStringLiteral("Main"), QStringLiteral("AppType"), GetParam().value);
    doc.set(QStringLiteral("Main"), QStringLiteral("GAID"), QStringLiteral("g1"));
    const QByteArray written = doc.write().toUtf8();
    const IniDocument read = IniDocument::parseUtf8(written);
    EXPECT_EQ(read.get(QStringLiteral("Main"), QStringLiteral("AppType")), GetParam().value);
    EXPECT_EQ(read.get(QStringLiteral("Main"), QStringLiteral("Language")), QStringLiteral("Japanese"));
    EXPECT_EQ(read.get(QStringLiteral("Main"), QStringLiteral("GAID")), QStringLiteral("g1"));
    EXPECT_EQ(written.toStdString(),
              std::string("\n[Main]\nLanguage = Japanese\nAppType = ") + GetParam().line + "\nGAID = g1\n");
    EXPECT_EQ(read.write(), doc.write()) << "stable once written";
}

INSTANTIATE_TEST_SUITE_P(
    Values, IniStoredValue,
    testing::Values(
        StoredValue{"Plain", QStringLiteral("saas"), "saas"},
        StoredValue{"Empty", QString(), ""},
        StoredValue{"LineFeed", QStringLiteral("saas\nchannel-b"), R"("saas\nchannel-b")"},
        StoredValue{"CarriageReturn", QStringLiteral("saas\rchannel-b"), R"("saas\rchannel-b")"},
        StoredValue{"CrLf", QStringLiteral("a\r\nb"), R"("a\r\nb")"},
        StoredValue{"OnlyALineFeed", QStringLiteral("\n"), R"("\n")"},
        StoredValue{"LeadingSpace", QStringLiteral(" saas"), R"(" saas")"},
        StoredValue{"TrailingSpace", QStringLiteral("saas "), R"("saas ")"},
        StoredValue{"OnlySpaces", QStringLiteral("   "), R"("   ")"},
        StoredValue{"TrailingTab", QStringLiteral("saas\t"), R"("saas\t")"},
        StoredValue{"InnerTab", QStringLiteral("a\tb"), R"("a\tb")"},
        StoredValue{"TrailingNoBreakSpace", QStringLiteral("saas\u00a0"), "\"saas\u00a0\""},
        StoredValue{"Equals", QStringLiteral("a=b=c"), "a=b=c"},
        StoredValue{"Semicolon", QStringLiteral(";saas"), ";saas"},
        StoredValue{"Hash", QStringLiteral("#saas"), "#saas"},
        StoredValue{"Brackets", QStringLiteral("[Main]"), "[Main]"},
        StoredValue{"OpeningBracket", QStringLiteral("[x"), "[x"},
        StoredValue{"Backslash", QStringLiteral("C:\\Users\\n"), "C:\\Users\\n"},
        StoredValue{"OneQuote", QStringLiteral("\""), "\""},
        StoredValue{"InQuotes", QStringLiteral("\"saas\""), R"("saas")"},
        StoredValue{"EmptyQuotes", QStringLiteral("\"\""), R"("")"},
        StoredValue{"QuotedWithAnEscape", QStringLiteral("\"a\\\\b\""), R"("a\\b")"},
        StoredValue{"QuotedFormOfASpace", QStringLiteral("\" a\""), R"("\" a\"")"},
        StoredValue{"QuotedFormOfATab", QStringLiteral("\"a\\tb\""), R"("\"a\\tb\"")"},
        StoredValue{"QuotedTwice", QStringLiteral("\"\\\" a\\\"\""), R"("\"\\\" a\\\"\"")"},
        StoredValue{"QuotedWithAnUnknownEscape", QStringLiteral("\"a\\b\""), R"("a\b")"},
        StoredValue{"NonAscii", QStringLiteral("Grüße 中文 😀"), "Grüße 中文 😀"},
        StoredValue{"NullAndEscape", QString(QStringLiteral("a\u0000b\u001bc")), R"("a\u0000b\u001bc")"},
        StoredValue{"LineSeparators", QStringLiteral("a\u2028b\u0085c"), R"("a\u2028b\u0085c")"},
        StoredValue{"LoneSurrogate", QString(QChar(0xd800)) + QStringLiteral("x"), R"("\ud800x")"},
        StoredValue{"ContinuationLookalike", QStringLiteral("a\n  b=c"), R"("a\n  b=c")"},
        StoredValue{"HeaderLookalike", QStringLiteral("x\n[Other]\nEnv=DEV"), R"("x\n[Other]\nEnv=DEV")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files written before values were quoted, or by hand, read as they did: only
// a whole value in double quotes with nothing but known escapes, standing for
// a value that needs the quotes, is unquoted.
struct ReadValue {
    const char* name;
    const char* line;
    QString value;
};

class IniReadValue : public testing::TestWithParam<ReadValue> {};

TEST_P(IniReadValue, ReadsAsWritten) {
    const auto doc = IniDocument::parseUtf8(QByteArray("[Main]\nA = ") + GetParam().line + "\n");
    EXPECT_EQ(doc.get(QStringLiteral("Main"), QStringLiteral("A")), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IniReadValue,
    testing::Values(ReadValue{"BackslashN", R"(a\nb)", QStringLiteral("a\\nb")},
                    ReadValue{"WindowsPath", R"(C:\Users\me)", QStringLiteral("C:\\Users\\me")},
                    ReadValue{"QuoteInside", R"(say "hi")", QStringLiteral("say \"hi\"")},
                    ReadValue{"UnknownEscape", R"("a\qb")", QStringLiteral("\"a\\qb\"")},
                    ReadValue{"LoneBackslashAtTheEnd", R"("a\")", QStringLiteral("\"a\\\"")},
                    ReadValue{"UnescapedQuoteInside", R"("a"b")", QStringLiteral("\"a\"b\"")},
                    ReadValue{"ShortUnicodeEscape", R"("\u12")", QStringLiteral("\"\\u12\"")},
                    ReadValue{"SignedUnicodeEscape", R"("\u+123")", QStringLiteral("\"\\u+123\"")},
                    ReadValue{"QuotedNeedingNoQuotes", R"("DEV")", QStringLiteral("\"DEV\"")},
                    ReadValue{"QuotedEmpty", R"("")", QStringLiteral("\"\"")},
                    ReadValue{"QuotedWindowsPath", R"("C:\Users\me")", QStringLiteral("\"C:\\Users\\me\"")},
                    ReadValue{"QuotedWithSpaces", R"(" a b ")", QStringLiteral(" a b ")},
                    ReadValue{"QuotedEscapes", R"("\u00FCber\t\\")", QStringLiteral("\u00fcber\t\\")}),
    [](const auto& info) { return std::string(info.param.name); });

// What no line of the file could carry is refused, not written.
class IniUnwritableName : public testing::TestWithParam<QString> {};

TEST_P(IniUnwritableName, IsRefusedAsKeyAndAsSection) {
    IniDocument doc = IniDocument::parse(QStringLiteral("[Main]\nA=1\n"));
    EXPECT_THROW(doc.set(QStringLiteral("Main"), GetParam(), QStringLiteral("x")), std::invalid_argument);
    if (!GetParam().contains(u'=') && !GetParam().startsWith(u'[') && !GetParam().startsWith(u';') &&
        !GetParam().startsWith(u'#'))
        EXPECT_THROW(doc.set(GetParam(), QStringLiteral("B"), QStringLiteral("x")), std::invalid_argument);
    EXPECT_EQ(doc.write(), QStringLiteral("\n[Main]\nA = 1\n")) << "nothing changed";
}

INSTANTIATE_TEST_SUITE_P(Names, IniUnwritableName,
                         testing::Values(QString(), QStringLiteral(" A"), QStringLiteral("A "), QStringLiteral("A\nB"),
                                         QStringLiteral("A\rB"), QStringLiteral("A=B"), QStringLiteral("[A"),
                                         QStringLiteral(";A"), QStringLiteral("#A"), QStringLiteral("A\u2028B")));

// The reader drops a mark at the start of the file, not one inside it.
TEST(IniDocument, AFirstKeyOpeningWithAByteOrderMarkKeepsIt) {
    for (const QByteArray& line : {QByteArray("A=1"), QByteArray("[a=b]")}) {
        const auto doc = IniDocument::parseUtf8("\n\xEF\xBB\xBF" + line + "\n[Main]\nLanguage=Japanese\n");
        ASSERT_EQ(doc.defaultEntries().size(), 1u) << line.toStdString();
        EXPECT_TRUE(doc.defaultEntries()[0].first.startsWith(QChar(0xfeff)));
        const auto read = IniDocument::parseUtf8(doc.write().toUtf8());
        EXPECT_EQ(read.defaultEntries(), doc.defaultEntries()) << line.toStdString();
        EXPECT_EQ(read.write(), doc.write());
    }
    EXPECT_EQ(IniDocument::parseUtf8("\xEF\xBB\xBF[Main]\nA=1\n").get(QStringLiteral("Main"), QStringLiteral("A")),
              QStringLiteral("1"));
}

TEST(IniDocument, SectionNamedDefaultIsRefused) {
    IniDocument doc;
    EXPECT_THROW(doc.set(QStringLiteral("Default"), QStringLiteral("A"), QStringLiteral("1")), std::invalid_argument);
    EXPECT_EQ(doc.write(), QStringLiteral("\n"));
}

TEST(IniDocument, ParseOfWrittenFormIsStable) {
    auto doc = IniDocument::parse(QStringLiteral("Top=x\n[Main]\nA=1\n  more\n"));
    const QString once = doc.write();
    EXPECT_EQ(IniDocument::parse(once).write(), once);
}
}  // namespace
