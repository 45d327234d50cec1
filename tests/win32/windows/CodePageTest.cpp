#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/win32/CodePage.h"

using namespace win32;

namespace {

TEST(CodePage, IsTheSessionsAnsiCodePageUnlessATestChoosesOne) {
    // Wine runs the tests in a Japanese session.
    EXPECT_EQ(GetACP(), CP_SHIFT_JIS);
    EXPECT_TRUE(IsDBCSCodePage());
    {
        ScopedCodePage utf8(CP_UTF8);
        EXPECT_EQ(GetACP(), CP_UTF8);
        EXPECT_FALSE(IsDBCSCodePage());
        EXPECT_FALSE(IsDBCSLeadByte(0x81));
    }
    EXPECT_EQ(GetACP(), CP_SHIFT_JIS);
    EXPECT_THROW(ScopedCodePage(1252), std::invalid_argument);
}

// Shift-JIS characters whose second byte is 0x5C, the backslash of ASCII, survive every
// conversion as one character.
TEST(CodePage, RoundTripsShiftJisThroughUtf16AndUtf8WithBackslashTrailBytes) {
    struct Case {
        std::string utf8;
        std::string sjis;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"abc", "abc", u"abc"},
        {"\u3000", "\x81\x40", u"\u3000"},  // the full-width blank
        {"表示", "\x95\x5c\x8e\xa6", u"表示"},
        {"ソフト", "\x83\x5c\x83\x74\x83\x67", u"ソフト"},
        {"能力", "\x94\x5c\x97\xcd", u"能力"},
        {"予定", "\x97\x5c\x92\xe8", u"予定"},
        {"C:\\表\\", "C:\\\x95\x5c\\", u"C:\\表\\"},  // a real backslash after 表 stays one
        {"ｱｲ", "\xb1\xb2", u"ｱｲ"},                    // half-width katakana are one byte each
        {"", "", u""},
    };
    ScopedCodePage sjis(CP_SHIFT_JIS);
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToUtf16(c.sjis), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToAnsi(c.utf16), c.sjis) << c.utf8;
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(AnsiToUtf8(c.sjis), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Utf16ToAnsi(u"a\u00e9b"), "a?b");  // é has no Shift-JIS form
}

TEST(CodePage, KnowsShiftJisLeadBytesAndNotTrailOrSingleBytes) {
    ScopedCodePage sjis(CP_SHIFT_JIS);
    for (unsigned b : {0x81u, 0x95u, 0x9Fu, 0xE0u, 0xFCu}) EXPECT_TRUE(IsDBCSLeadByte(b)) << b;
    for (unsigned b : {0x40u, 0x5Cu, 0x80u, 0xA0u, 0xB1u, 0xDFu})
        EXPECT_FALSE(IsDBCSLeadByte(b)) << b;
}

}  // namespace
