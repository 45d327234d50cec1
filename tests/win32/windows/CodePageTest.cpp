#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "win32/ShiftJisRoundTrips.h"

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

TEST(CodePage, RoundTripsShiftJisThroughUtf16AndUtf8WithBackslashTrailBytes) {
    ExpectShiftJisRoundTrips();
    ScopedCodePage sjis(CP_SHIFT_JIS);
    EXPECT_EQ(Utf16ToAnsi(u"a\u00e9b"), "a?b");  // é has no Shift-JIS form and no look-alike
}

TEST(CodePage, KnowsShiftJisLeadBytesAndNotTrailOrSingleBytes) {
    ScopedCodePage sjis(CP_SHIFT_JIS);
    for (unsigned b : {0x81u, 0x95u, 0x9Fu, 0xE0u, 0xFCu}) EXPECT_TRUE(IsDBCSLeadByte(b)) << b;
    for (unsigned b : {0x40u, 0x5Cu, 0x80u, 0xA0u, 0xB1u, 0xDFu})
        EXPECT_FALSE(IsDBCSLeadByte(b)) << b;
}

}  // namespace
