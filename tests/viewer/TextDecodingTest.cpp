/*
 * Checks encoding detection and page-by-page decoding. The expected bytes come from iconv rather
 * than the viewer's own decoder. ReadTextPage decodes one page and returns a TextPosition for the
 * next call. That position holds the next offset and, for ISO-2022-JP, the character-set escape in
 * force. The tests check that pages never split a character, that invalid or cut bytes become
 * U+FFFD, and that detection accepts a sample cut mid-character.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>
#include <string>

#include "viewer/ContentSource.h"
#include "viewer/TextDecoding.h"

using namespace viewer;
using namespace std::string_literals;

namespace {

// Encodes with the C library, independently of the viewer's decoder.
std::string Encode(const QString& text, const char* to) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    // Four output bytes per UTF-8 input byte, plus 16 for the closing escape, leaves room for
    // every encoding used here.
    std::string out(static_cast<std::size_t>(utf8.size()) * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &dst, &dstLeft), static_cast<std::size_t>(-1)) << to;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // back to ASCII at the end (ISO-2022-JP)
    iconv_close(cd);
    // dstLeft is the unused room at the end of the buffer, so trimming it leaves exactly the
    // encoded bytes.
    out.resize(out.size() - dstLeft);
    return out;
}

// Reads the whole content page by page as the viewer does.
QString ReadInPages(const std::string& bytes, Encoding encoding, std::size_t pageBytes,
                    int* pages = nullptr) {
    auto source = SourceFromBytes(bytes);
    QString all;
    TextPosition at;
    int count = 0;
    for (;;) {
        const TextPage page = ReadTextPage(*source, encoding, at, pageBytes);
        all += page.text;
        ++count;
        if (page.atEnd) break;
        // Each page must move the offset forward; otherwise this loop would never reach atEnd.
        EXPECT_GT(page.next.offset, at.offset);
        at = page.next;
    }
    if (pages != nullptr) *pages = count;
    return all;
}

struct Case {
    const char* name;
    QString text;
    std::string bytes;
    Encoding encoding;
};

// In the UTF-16BE case, 𠮷 (a surrogate pair) is encoded but left out of text, so the tests below
// add it to the expected string themselves.
std::vector<Case> Cases() {
    // "表", "ソ", "能", "予" and "十" have 0x5C ('\\') as their trail byte in Shift_JIS.
    const QString withBackslashTrails =
        QStringLiteral("表示テスト：ソフトの能力を予定どおり十分に。C:\\temp\\表.txt\n");
    const QString halfWidth = QStringLiteral("ﾊﾝｶｸ ｶﾀｶﾅ ﾃｽﾄ、ｿﾌﾄ\r\n");
    const QString japanese = QStringLiteral("日本語のテキストです。ひらがな、カタカナ、漢字。\n");
    const QString mixed = QStringLiteral("ﾊﾝｶｸとひらがなと漢字と ASCII\n");
    return {
        {"utf-8", japanese, japanese.toStdString(), Encoding::Utf8},
        {"utf-8 with bom", japanese, "\xEF\xBB\xBF"s + japanese.toStdString(), Encoding::Utf8},
        {"shift_jis 0x5c trails", withBackslashTrails, Encode(withBackslashTrails, "CP932"),
         Encoding::ShiftJis},
        {"shift_jis half-width katakana", halfWidth, Encode(halfWidth, "CP932"),
         Encoding::ShiftJis},
        {"shift_jis kana and kanji", japanese, Encode(japanese, "CP932"), Encoding::ShiftJis},
        {"euc-jp", japanese, Encode(japanese, "EUC-JP"), Encoding::EucJp},
        {"euc-jp half-width katakana", mixed, Encode(mixed, "EUC-JP"), Encoding::EucJp},
        {"iso-2022-jp", japanese, Encode(japanese, "ISO-2022-JP"), Encoding::Iso2022Jp},
        {"iso-2022-jp half-width katakana", mixed, Encode(mixed, "ISO-2022-JP-3"),
         Encoding::Iso2022Jp},
        {"utf-16le with bom", japanese, Encode(QChar(0xFEFF) + japanese, "UTF-16LE"),
         Encoding::Utf16LE},
        {"utf-16be with bom", japanese,
         Encode(QChar(0xFEFF) + japanese + QStringLiteral("𠮷"), "UTF-16BE"), Encoding::Utf16BE},
        {"ascii", QStringLiteral("plain ASCII, a few words long\n"),
         "plain ASCII, a few words long\n", Encoding::Utf8},
    };
}

}  // namespace

TEST(TextDecodingTest, ShiftJisTrailBytes0x5cBelongToTheirCharacter) {
    // Spelled out, not encoded by the library: 表 = 95 5C, ソ = 83 5C, ｱ = B1.
    const std::string bytes = "\x95\x5c\x83\x5c\xb1\\"s;
    EXPECT_EQ(DetectEncoding(bytes, true), Encoding::ShiftJis);
    EXPECT_EQ(Decode(Encoding::ShiftJis, bytes), QStringLiteral("表ソｱ\\"));
    std::string shift;
    // Of 95 5C 83, only 表 is whole; the trailing 83 is a lead byte without its trail, so 2 bytes
    // are whole.
    EXPECT_EQ(WholeCharacters(Encoding::ShiftJis, bytes.substr(0, 3), false, shift), 2u);
}

TEST(TextDecodingTest, EachEncodingIsDetectedAndDecoded) {
    for (const Case& c : Cases()) {
        EXPECT_EQ(EncodingName(DetectEncoding(c.bytes, true)), EncodingName(c.encoding)) << c.name;
        auto source = SourceFromBytes(c.bytes);
        // One 1 MiB page holds the whole value. The expected text has no U+FEFF, so a BOM is
        // dropped from the result.
        const TextPage page = ReadTextPage(*source, c.encoding, {}, 1 << 20);
        QString expected = c.text;
        if (c.encoding == Encoding::Utf16BE) expected += QStringLiteral("𠮷");
        EXPECT_EQ(page.text, expected) << c.name;
        EXPECT_TRUE(page.atEnd) << c.name;
    }
}

TEST(TextDecodingTest, WindowEdgesNeverSplitACharacter) {
    // Every page size from the smallest on puts an edge inside some character.
    for (const Case& c : Cases()) {
        QString expected = c.text;
        if (c.encoding == Encoding::Utf16BE) expected += QStringLiteral("𠮷");
        // Ten page sizes, starting at the smallest allowed, move the page edges through the
        // characters.
        for (std::size_t pageBytes = kMinPageBytes; pageBytes <= kMinPageBytes + 9; ++pageBytes) {
            int pages = 0;
            const QString read = ReadInPages(c.bytes, c.encoding, pageBytes, &pages);
            EXPECT_EQ(read, expected) << c.name << " in pages of " << pageBytes;
            EXPECT_FALSE(read.contains(QChar::ReplacementCharacter)) << c.name;
            // More than one page proves that the edges really fell inside the text.
            EXPECT_GT(pages, 1) << c.name;
        }
    }
}

TEST(TextDecodingTest, DetectionIgnoresACharacterCutAtTheEndOfTheSample) {
    const QString text = QStringLiteral("ひらがなとカタカナ");
    for (auto [encoding, name] : {std::pair{Encoding::ShiftJis, "CP932"},
                                  {Encoding::EucJp, "EUC-JP"},
                                  {Encoding::Utf8, "UTF-8"}}) {
        const std::string bytes = Encode(text, name);
        // Dropping the last byte leaves a partial character at the end of the sample.
        const std::string cut = bytes.substr(0, bytes.size() - 1);
        EXPECT_EQ(DetectEncoding(cut, false), encoding) << name;
    }
}

TEST(TextDecodingTest, AValueEndingInsideACharacterShowsOneReplacementAtTheEnd) {
    const std::string bytes = Encode(QStringLiteral("表示"), "CP932");
    // The first three bytes are all of 表 plus the lead byte of 示. That gives 表 followed by a
    // single U+FFFD, and the page is at the end.
    auto source = SourceFromBytes(bytes.substr(0, 3));
    const TextPage page = ReadTextPage(*source, Encoding::ShiftJis, {}, 64);
    EXPECT_EQ(page.text, QStringLiteral("表") + QChar(QChar::ReplacementCharacter));
    EXPECT_TRUE(page.atEnd);
}

TEST(TextDecodingTest, InvalidBytesBecomeReplacementsAndDecodingGoesOn) {
    EXPECT_EQ(Decode(Encoding::Utf8,
                     "a\xff"
                     "b"),
              QStringLiteral("a\uFFFDb"));
    // 0xA4 followed by 0x22 is not a valid pair, so 0xA4 becomes U+FFFD and 0x22 is kept as '"'.
    EXPECT_EQ(Decode(Encoding::EucJp, "a\xa4\x22z"), QStringLiteral("a\uFFFD\"z"));
}

TEST(TextDecodingTest, Iso2022JpPagesCarryTheCharacterSetInForce) {
    const std::string bytes = Encode(QStringLiteral("漢字漢字漢字漢字"), "ISO-2022-JP");
    auto source = SourceFromBytes(bytes);
    const TextPage first = ReadTextPage(*source, Encoding::Iso2022Jp, {}, 8);
    // The first 8-byte page ends inside the kanji run, so the position carries the escape that
    // selects them. The second page then decodes kanji without seeing the escape again.
    EXPECT_EQ(first.next.shift, "\x1b$B");
    const TextPage second = ReadTextPage(*source, Encoding::Iso2022Jp, first.next, 8);
    EXPECT_EQ(first.text + second.text, QStringLiteral("漢字漢字漢字"));
}
