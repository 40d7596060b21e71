// The plain names exports propose, whatever name the page sent.
#include <gtest/gtest.h>

#include "home/file_names.h"

namespace {
// One row of the table: a label, the name as the page sent it, and the plain name expected. The
// label becomes part of the test's name, so it must be unique and made of letters and digits.
struct PlainCase {
    const char* name;
    QString given;
    QString plain;
};

class PlainNames : public testing::TestWithParam<PlainCase> {};

// Compared as UTF-8 strings, so a failure prints readable text. It also means that a null and an
// empty QString count as equal. Applying the function to its own result must change nothing, so
// "_CON" must not gain a second underscore.
TEST_P(PlainNames, NameNoFolderAndNoDevice) {
    const QString plain = FileNames::plain(GetParam().given);
    EXPECT_EQ(plain.toStdString(), GetParam().plain.toStdString());
    // Plain once is plain for good.
    EXPECT_EQ(FileNames::plain(plain).toStdString(), plain.toStdString());
}

// Separators and reserved characters each become one underscore, control characters vanish, and
// dots and blanks are trimmed at both ends. "../.config/autostart/x.desktop" first gives
// ".._.config_autostart_x.desktop" and then loses its two leading dots. Devices are recognised
// after the trimming, by the part before the first dot: ".LPT9." turns into "LPT9" and then
// "_LPT9", while "COM10" stays.
INSTANTIATE_TEST_SUITE_P(
    Names, PlainNames,
    testing::Values(
        PlainCase{"Ordinary", QStringLiteral("Recent maps.md"), QStringLiteral("Recent maps.md")},
        PlainCase{"Unicode", QString::fromUtf8("思维导图 – plan.png"), QString::fromUtf8("思维导图 – plan.png")},
        PlainCase{"Autostart", QStringLiteral("../.config/autostart/x.desktop"),
                  QStringLiteral("_.config_autostart_x.desktop")},
        PlainCase{"Absolute", QStringLiteral("/home/user/.bashrc"), QStringLiteral("_home_user_.bashrc")},
        PlainCase{"WindowsAbsolute", QStringLiteral("C:\\Users\\Public\\x.exe"), QStringLiteral("C__Users_Public_x.exe")},
        PlainCase{"WindowsStream", QStringLiteral("map.txt:hidden"), QStringLiteral("map.txt_hidden")},
        PlainCase{"UncPath", QStringLiteral("\\\\server\\share\\x"), QStringLiteral("__server_share_x")},
        PlainCase{"HiddenFile", QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        PlainCase{"DotsAndBlanks", QStringLiteral(" . .profile"), QStringLiteral("profile")},
        PlainCase{"TrailingDotsAndBlanks", QStringLiteral("map. . "), QStringLiteral("map")},
        PlainCase{"ControlCharacters", QStringLiteral("ma\np\r\t\x1b[31m.png\x7f"), QStringLiteral("map[31m.png")},
        PlainCase{"C1Control", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"), QStringLiteral("ab")},
        PlainCase{"NulInside", QStringLiteral("x.png") + QChar(0) + QStringLiteral(".desktop"),
                  QStringLiteral("x.png.desktop")},
        PlainCase{"WindowsReserved", QStringLiteral("a<b>c\"d|e?f*g"), QStringLiteral("a_b_c_d_e_f_g")},
        PlainCase{"Device", QStringLiteral("CON"), QStringLiteral("_CON")},
        PlainCase{"DeviceAnyCase", QStringLiteral("nul.txt"), QStringLiteral("_nul.txt")},
        PlainCase{"DeviceWithTwoExtensions", QStringLiteral("Com1.tar.gz"), QStringLiteral("_Com1.tar.gz")},
        PlainCase{"DeviceConsole", QStringLiteral("CONOUT$"), QStringLiteral("_CONOUT$")},
        PlainCase{"DeviceAfterCleaning", QStringLiteral(".LPT9."), QStringLiteral("_LPT9")},
        PlainCase{"DeviceLikeButLonger", QStringLiteral("CONSOLE.txt"), QStringLiteral("CONSOLE.txt")},
        PlainCase{"DeviceLikeComTen", QStringLiteral("COM10"), QStringLiteral("COM10")},
        PlainCase{"NothingLeft", QStringLiteral(" .. \n"), QString()},
        PlainCase{"Empty", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
