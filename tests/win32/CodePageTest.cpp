#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "win32/ShiftJisRoundTrips.h"

using namespace win32;

TEST(CodePage, IsUtf8UntilATestSwitchesItAndComesBackAfterwards) {
    EXPECT_EQ(GetACP(), CP_UTF8);
    {
        ScopedCodePage sjis(CP_SHIFT_JIS);
        EXPECT_EQ(GetACP(), CP_SHIFT_JIS);
        EXPECT_TRUE(IsDBCSCodePage());
    }
    EXPECT_EQ(GetACP(), CP_UTF8);
    EXPECT_FALSE(IsDBCSCodePage());
    EXPECT_THROW(ScopedCodePage(1252), std::invalid_argument);
    EXPECT_EQ(GetACP(), CP_UTF8);
}

TEST(CodePage, ConvertsBetweenShiftJisUtf16AndUtf8) { ExpectShiftJisRoundTrips(); }

TEST(CodePage, NeverFailsOnBytesOrCharactersTheCodePageCannotHold) {
    {
        ScopedCodePage sjis(CP_SHIFT_JIS);
        EXPECT_EQ(AnsiToUtf16("a\x81"), u"a\uFFFD");        // lead byte without its trail byte
        EXPECT_EQ(Utf16ToAnsi(u"a\u00e9b"), "a?b");           // é has no Shift-JIS form
        EXPECT_EQ(Utf16ToAnsi(u"a\U0001F600b"), "a?b");       // one '?' for a surrogate pair
    }
    EXPECT_EQ(AnsiToUtf16("a\xff" "b"), u"a\uFFFDb");
}

TEST(CodePage, KnowsLeadBytesOnlyInTheDoubleByteCodePage) {
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    ScopedCodePage sjis(CP_SHIFT_JIS);
    for (unsigned b : {0x81u, 0x9Fu, 0xE0u, 0xFCu}) EXPECT_TRUE(IsDBCSLeadByte(b)) << b;
    for (unsigned b : {0x40u, 0x5Cu, 0x80u, 0xA0u, 0xB1u, 0xDFu, 0xFDu}) {
        EXPECT_FALSE(IsDBCSLeadByte(b)) << b;
    }
}
