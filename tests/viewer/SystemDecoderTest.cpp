// The system's decoder under Decode, on Linux (iconv) and Windows (the system's code pages) alike:
// the same bytes give the same text, an invalid byte one U+FFFD and decoding goes on after it, a
// character cut by the end one U+FFFD.

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "viewer/TextDecoding.h"

namespace {

using viewer::Encoding;

struct Case {
    const char* what;
    Encoding encoding;
    std::string bytes;
    QString text;
};

TEST(SystemDecoderTest, EachEncodingDecodesTheSameOnEverySystem) {
    using namespace std::string_literals;
    const Case cases[] = {
        {"UTF-8", Encoding::Utf8, "a\xE3\x81\x82z", QStringLiteral("aあz")},
        {"UTF-8, an invalid byte", Encoding::Utf8, "a\xFFz", QStringLiteral("a\uFFFDz")},
        {"UTF-8, cut at the end", Encoding::Utf8, "a\xE3\x81", QStringLiteral("a\uFFFD")},
        {"Shift_JIS, trail bytes 0x5C", Encoding::ShiftJis, "\x95\x5C\x83\x5C\xB1\x5C", QStringLiteral("表ソｱ\\")},
        {"Shift_JIS, NEC and IBM extensions", Encoding::ShiftJis, "\x87\x40\xED\x40", QStringLiteral("①纊")},
        {"Shift_JIS, a lead byte without its trail", Encoding::ShiftJis, "a\x81 z", QStringLiteral("a\uFFFD z")},
        {"Shift_JIS, cut at the end", Encoding::ShiftJis, "a\x82", QStringLiteral("a\uFFFD")},
        {"EUC-JP", Encoding::EucJp, "\xA4\xA2\xB4\xC1\x8E\xB1", QStringLiteral("あ漢ｱ")},
        {"EUC-JP, an invalid trail", Encoding::EucJp, "a\xA4\x22z", QStringLiteral("a\uFFFD\"z")},
        {"ISO-2022-JP", Encoding::Iso2022Jp, "a\x1B$B$\"4A\x1B(Bz", QStringLiteral("aあ漢z")},
        {"ISO-2022-JP, half-width katakana", Encoding::Iso2022Jp, "\x1B(I1\x1B(B", QStringLiteral("ｱ")},
        {"ISO-2022-JP, JIS-Roman", Encoding::Iso2022Jp, "\x1B(J\\~\x1B(B\\", QStringLiteral("\u00A5\u203E\\")},
        {"UTF-16LE", Encoding::Utf16LE, "B0a\0"s, QStringLiteral("あa")},
        {"UTF-16BE, a pair of surrogates", Encoding::Utf16BE, "\xD8\x3D\xDE\x00"s, QStringLiteral("\U0001F600")},
        {"UTF-16LE, a lone low surrogate", Encoding::Utf16LE, "\x00\xDC" "a\0"s, QStringLiteral("\uFFFDa")},
        {"UTF-16LE, an odd byte at the end", Encoding::Utf16LE, "a\0b"s, QStringLiteral("a\uFFFD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(viewer::Decode(c.encoding, c.bytes), c.text);
    }
}

}  // namespace
