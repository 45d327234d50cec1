#include "viewer/TextDecoding.h"

#include <algorithm>

#include "viewer/ContentSource.h"
#include "viewer/SystemDecoder.h"

namespace viewer {

namespace {

using namespace std::string_view_literals;

unsigned char At(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

struct Scored {
    int invalid = 0;
    int score = 0;
};

// How plausible a decoding is as Japanese text: kana weigh most, then kanji, then half-width
// katakana, which are rare in real text but are what a wrong guess most often produces.
Scored Score(const QString& text) {
    Scored s;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == 0xFFFD)
            ++s.invalid;
        else if (u >= 0x3041 && u <= 0x30FF)
            s.score += 4;
        else if (u >= 0x4E00 && u <= 0x9FFF)
            s.score += 2;
        else if (u >= 0xFF61 && u <= 0xFF9F)
            s.score += 1;
    }
    return s;
}

// `head` cut to whole characters unless it is the whole content.
QString DecodeHead(Encoding encoding, std::string_view head, bool complete) {
    std::string shift;
    const std::size_t n = WholeCharacters(encoding, head, complete, shift);
    return Decode(encoding, head.substr(0, n));
}

// True when every byte of `head` belongs to a valid UTF-8 character; stops at the first that
// does not, which for other encodings comes within the first few bytes.
bool IsUtf8(std::string_view head, bool complete) {
    std::string shift;
    std::size_t i = 0;
    while (i < head.size()) {
        const std::size_t n = CharacterLength(Encoding::Utf8, head, i, shift);
        if (n == 0) return !complete;
        if (n == 1 && At(head, i) >= 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

QString EncodingName(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return QStringLiteral("UTF-8");
        case Encoding::ShiftJis:
            return QStringLiteral("Shift_JIS (CP932)");
        case Encoding::EucJp:
            return QStringLiteral("EUC-JP");
        case Encoding::Iso2022Jp:
            return QStringLiteral("ISO-2022-JP");
        case Encoding::Utf16LE:
            return QStringLiteral("UTF-16LE");
        case Encoding::Utf16BE:
            return QStringLiteral("UTF-16BE");
    }
    return {};
}

std::size_t WholeCharacters(Encoding encoding, std::string_view bytes, bool atEnd,
                            std::string& shift) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::string after = shift;
        const std::size_t n = CharacterLength(encoding, bytes, i, after);
        if (n == 0) return atEnd ? bytes.size() : i;
        shift = std::move(after);
        i += n;
    }
    return i;
}

QString Decode(Encoding encoding, std::string_view bytes, const std::string& shift) {
    return QString::fromStdU16String(SystemDecode(encoding, shift + std::string(bytes)));
}

Encoding DetectEncoding(std::string_view head, bool complete) {
    if (head.starts_with("\xEF\xBB\xBF"sv)) return Encoding::Utf8;
    if (head.starts_with("\xFF\xFE"sv)) return Encoding::Utf16LE;
    if (head.starts_with("\xFE\xFF"sv)) return Encoding::Utf16BE;

    const bool sevenBit = std::none_of(
        head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (sevenBit) {
        for (std::size_t at = head.find('\x1b'); at != std::string_view::npos;
             at = head.find('\x1b', at + 1)) {
            bool cut = false;
            if (EscapeSequenceLength(head, at, cut) > 0) return Encoding::Iso2022Jp;
        }
        return Encoding::Utf8;
    }
    if (IsUtf8(head, complete)) return Encoding::Utf8;

    // A few thousand characters settle it; the rest of the sample would only cost time.
    constexpr std::size_t kScoredBytes = std::size_t{16} << 10;
    const std::string_view scored = head.substr(0, kScoredBytes);
    const bool scoredComplete = complete && scored.size() == head.size();
    const Scored sjis = Score(DecodeHead(Encoding::ShiftJis, scored, scoredComplete));
    const Scored euc = Score(DecodeHead(Encoding::EucJp, scored, scoredComplete));
    if (euc.invalid != sjis.invalid)
        return euc.invalid < sjis.invalid ? Encoding::EucJp : Encoding::ShiftJis;
    // On a tie the program's own code page wins.
    return euc.score > sjis.score ? Encoding::EucJp : Encoding::ShiftJis;
}

bool LooksLikeText(std::string_view head, bool complete) {
    const Encoding encoding = DetectEncoding(head, complete);
    const bool wide = encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE;
    if (!wide && head.find('\0') != std::string_view::npos) return false;
    const QString text = DecodeHead(encoding, head, complete);
    qsizetype bad = 0;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool control =
            (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B) ||
            u == 0x7F;
        if (control || u == 0xFFFD || u == 0) ++bad;
    }
    // A stray byte in a long text is a typo; more than one in a hundred is binary data.
    return bad * 100 <= text.size();
}

TextPage ReadTextPage(ContentSource& source, Encoding encoding, const TextPosition& start,
                      std::size_t pageBytes) {
    const std::string bytes = ReadWindow(source, start.offset, std::max(pageBytes, kMinPageBytes));
    const bool atEnd = start.offset + static_cast<std::int64_t>(bytes.size()) >= source.Size();
    std::string shift = start.shift;
    std::size_t n = WholeCharacters(encoding, bytes, atEnd, shift);
    if (n == 0 && !bytes.empty()) n = WholeCharacters(encoding, bytes, true, shift = start.shift);

    TextPage page;
    page.start = start;
    page.text = Decode(encoding, std::string_view(bytes).substr(0, n), start.shift);
    if (start.offset == 0 && page.text.startsWith(QChar(0xFEFF))) page.text.remove(0, 1);
    page.next = {start.offset + static_cast<std::int64_t>(n), shift};
    page.atEnd = page.next.offset >= source.Size();
    return page;
}

}  // namespace viewer
