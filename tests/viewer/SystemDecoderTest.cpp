// The system's decoder beneath the viewer's text, on Linux (iconv) and Windows (the system's code
// pages) alike: the same bytes give the same text, an invalid byte one U+FFFD and decoding goes on
// after it, a character cut by the end one U+FFFD. Needs no Qt: scripts/windows win32 runs it too.

#include <gtest/gtest.h>

#include <string>

#include "viewer/SystemDecoder.h"

namespace {

using viewer::Encoding;

struct Case {
    const char* what;
    Encoding encoding;
    std::string bytes;
    std::u16string text;
};

TEST(SystemDecoderTest, EachEncodingDecodesTheSameOnEverySystem) {
    using namespace std::string_literals;
    const Case cases[] = {
        {"UTF-8", Encoding::Utf8, "a\xE3\x81\x82z", u"aあz"},
        {"UTF-8, an invalid byte", Encoding::Utf8, "a\xFFz", u"a\uFFFDz"},
        {"UTF-8, cut at the end", Encoding::Utf8, "a\xE3\x81", u"a\uFFFD"},
        {"Shift_JIS, trail bytes 0x5C", Encoding::ShiftJis, "\x95\x5C\x83\x5C\xB1\x5C", u"表ソｱ\\"},
        {"Shift_JIS, NEC and IBM extensions", Encoding::ShiftJis, "\x87\x40\xED\x40", u"①纊"},
        {"Shift_JIS, a lead byte without its trail", Encoding::ShiftJis, "a\x81 z", u"a\uFFFD z"},
        {"Shift_JIS, cut at the end", Encoding::ShiftJis, "a\x82", u"a\uFFFD"},
        {"EUC-JP", Encoding::EucJp, "\xA4\xA2\xB4\xC1\x8E\xB1", u"あ漢ｱ"},
        {"EUC-JP, an invalid trail", Encoding::EucJp, "a\xA4\x22z", u"a\uFFFD\"z"},
        {"ISO-2022-JP", Encoding::Iso2022Jp, "a\x1B$B$\"4A\x1B(Bz", u"aあ漢z"},
        {"ISO-2022-JP, half-width katakana", Encoding::Iso2022Jp, "\x1B(I1\x1B(B", u"ｱ"},
        {"ISO-2022-JP, JIS-Roman", Encoding::Iso2022Jp, "\x1B(J\\~\x1B(B\\", u"\u00A5\u203E\\"},
        {"UTF-16LE", Encoding::Utf16LE, "B0a\0"s, u"あa"},
        {"UTF-16BE, a pair of surrogates", Encoding::Utf16BE, "\xD8\x3D\xDE\x00"s, u"\U0001F600"},
        {"UTF-16LE, a lone low surrogate", Encoding::Utf16LE, "\x00\xDC" "a\0"s, u"\uFFFDa"},
        {"UTF-16LE, an odd byte at the end", Encoding::Utf16LE, "a\0b"s, u"a\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(viewer::SystemDecode(c.encoding, c.bytes) == c.text);
    }
}

}  // namespace
