// File names made from database values: whatever a value holds, the name stays one plain name
// inside the folder, on Linux and on Windows.

#include "bulk/SafeFileName.h"

#include <gtest/gtest.h>

#include <QString>

using bulk::CutToBytes;
using bulk::kMaxNameBytes;
using bulk::NumberedName;
using bulk::SafeFileName;
using bulk::UniqueNames;

namespace {

struct Case {
    const char* what;
    QString wanted;
    QString made;
};

class SafeFileNameTest : public ::testing::TestWithParam<Case> {};

TEST_P(SafeFileNameTest, MakesOnePlainName) {
    const Case& c = GetParam();
    EXPECT_EQ(SafeFileName(c.wanted).toStdString(), c.made.toStdString()) << c.what;
}

const QString kLongJapanese = QString(200, QChar(0x66f8));  // 書 × 200: 600 bytes

INSTANTIATE_TEST_SUITE_P(
    HostileValues, SafeFileNameTest,
    ::testing::Values(
        Case{"an ordinary name stays", "契約書 2024.pdf", "契約書 2024.pdf"},
        Case{"a climb out of the folder", "../../etc/passwd", "_.._etc_passwd"},
        Case{"an absolute path", "/tmp/x.png", "_tmp_x.png"},
        Case{"a Windows path", "C:\\Users\\a\\b.doc", "C__Users_a_b.doc"},
        Case{"dot and dot-dot alone", "..", ""},
        Case{"only blanks and dots", " . . ", ""},
        Case{"control characters, DEL and C1", QString::fromUtf8("a\tb\nc\rd\x7f" "e\u0085f.txt"),
             "a_b_c_d_e_f.txt"},
        Case{"a NUL inside", QString("ab") + QChar(0) + "cd.bin", "ab_cd.bin"},
        Case{"every character Windows refuses", "a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
        Case{"a device name", "CON", "_CON"},
        Case{"a device name with an extension, any case", "nul.txt", "_nul.txt"},
        Case{"a device name with blanks before the dot", "com1 .log", "_com1 .log"},
        Case{"a device name as part of a name is fine", "CONTRACT.pdf", "CONTRACT.pdf"},
        Case{"a trailing dot and blank", "report. ", "report"},
        Case{"a leading dot would hide the file", ".bashrc", "bashrc"},
        Case{"a lone surrogate", QString("a") + QChar(0xd800) + "b", "a_b"},
        Case{"a line separator", QString::fromUtf8("a\u2028b"), "a_b"},
        Case{"a long name keeps its extension",
             kLongJapanese + ".jpeg", QString(83, QChar(0x66f8)) + ".jpeg"},
        Case{"a long name without one",
             kLongJapanese, QString(85, QChar(0x66f8))}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(SafeFileName, ALongNameIsCutAtACharacterBoundaryWithinTheLimit) {
    // Emoji are four bytes (two UTF-16 units): a cut may not split one.
    QString emoji;
    for (int i = 0; i < 100; ++i) emoji += QString::fromUcs4(U"\U0001F600", 1);
    for (const QString& wanted : {emoji + ".png", QStringLiteral("a") + emoji + ".png",
                                  QStringLiteral("ab") + emoji}) {
        const QString made = SafeFileName(wanted);
        EXPECT_LE(made.toUtf8().size(), kMaxNameBytes);
        EXPECT_GT(made.toUtf8().size(), kMaxNameBytes - 4);
        EXPECT_EQ(QString::fromUtf8(made.toUtf8()), made) << "no broken character";
        EXPECT_EQ(made.endsWith(".png"), wanted.endsWith(".png"));
    }
    // A combining mark stays with its base character or goes with it.
    const QString marked = QString(252, 'a') + QString::fromUtf8("e\u0301") + "z";
    EXPECT_EQ(CutToBytes(marked, 254), QString(252, 'a'));
}

TEST(SafeFileName, TheSameNameOnManyRowsIsNumberedCaseBlind) {
    UniqueNames names;
    EXPECT_EQ(names.Take("a.pdf"), "a.pdf");
    EXPECT_EQ(names.Take("a.pdf"), "a (2).pdf");
    EXPECT_EQ(names.Take("A.PDF"), "A (3).PDF");
    EXPECT_EQ(names.Take("a (2).pdf"), "a (2) (2).pdf");
    EXPECT_EQ(names.Take("noext"), "noext");
    EXPECT_EQ(names.Take("noext"), "noext (2)");
    names.Reserve("in-folder.txt");
    EXPECT_EQ(names.Take("in-folder.txt"), "in-folder (2).txt");
}

TEST(SafeFileName, ANumberedLongNameStaysWithinTheLimit) {
    const QString longest = SafeFileName(QString(300, 'x') + ".tiff");
    ASSERT_EQ(longest.toUtf8().size(), kMaxNameBytes);
    const QString second = NumberedName(longest, 12);
    EXPECT_LE(second.toUtf8().size(), kMaxNameBytes);
    EXPECT_TRUE(second.endsWith(" (12).tiff"));
}

}  // namespace
