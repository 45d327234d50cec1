// Decoding with the system's code pages (MultiByteToWideChar): 65001 for UTF-8, 932 for
// Shift_JIS, 20932 for EUC-JP. ISO-2022-JP has no code page that every Windows converts with, so
// its double-byte characters go through EUC-JP, which holds the same sets shifted by 0x80. UTF-16
// needs no system. Each character is converted on its own, so that an invalid one becomes one
// U+FFFD and the next is read from the byte after its first.
#include "viewer/SystemDecoder.h"

#include <string>

// After our headers: <windows.h> defines macros that clash with some of their names.
#include <windows.h>

namespace viewer {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr UINT kEucJp = 20932;

// One character in `codePage`; false when the code page has none for these bytes.
bool Convert(UINT codePage, std::string_view bytes, std::u16string& out) {
    wchar_t units[4];
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                        units, 4);
    if (n <= 0) return false;
    out.append(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n));
    return true;
}

// A character of ISO-2022-JP in the set `shift` puts in force.
bool ConvertJis(const std::string& shift, std::string_view bytes, std::u16string& out) {
    const auto c = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2) {
        std::string euc;
        if (shift == "\x1b$(D") euc += '\x8f';  // JIS X 0212
        else if (shift == "\x1b$(P") return false;  // JIS X 0213 plane 2: no code page has it
        euc += static_cast<char>(c | 0x80);
        euc += static_cast<char>(static_cast<unsigned char>(bytes[1]) | 0x80);
        return Convert(kEucJp, euc, out);
    }
    const bool doubleByte = shift.size() >= 3 && shift[1] == '$';
    if (doubleByte && c >= 0x21) return false;  // half a character
    if (shift == "\x1b(I" && c >= 0x21 && c <= 0x5F) {  // half-width katakana
        out += static_cast<char16_t>(0xFF61 + (c - 0x21));
        return true;
    }
    if (shift == "\x1b(J" && c == 0x5C) return out += u'\u00A5', true;  // JIS-Roman: yen sign
    if (shift == "\x1b(J" && c == 0x7E) return out += u'\u203E', true;  // and overline
    if (c >= 0x80) return false;
    out += static_cast<char16_t>(c);
    return true;
}

std::u16string DecodeUtf16(std::string_view bytes, bool littleEndian) {
    std::u16string out;
    std::size_t i = 0;
    auto unit = [&](std::size_t at) -> char16_t {
        const auto lo = static_cast<unsigned char>(bytes[littleEndian ? at : at + 1]);
        const auto hi = static_cast<unsigned char>(bytes[littleEndian ? at + 1 : at]);
        return static_cast<char16_t>(lo | (hi << 8));
    };
    while (i + 2 <= bytes.size()) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 4 > bytes.size()) {
                out += kReplacement;  // cut by the end
                return out;
            }
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += u;
                out += low;
                i += 4;
                continue;
            }
            out += kReplacement;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out += kReplacement;
        } else {
            out += u;
        }
        i += 2;
    }
    if (i < bytes.size()) out += kReplacement;
    return out;
}

UINT CodePageOf(Encoding encoding) {
    switch (encoding) {
        case Encoding::ShiftJis:
            return 932;
        case Encoding::EucJp:
            return kEucJp;
        default:
            return CP_UTF8;
    }
}

}  // namespace

std::u16string SystemDecode(Encoding encoding, std::string_view bytes) {
    if (encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE)
        return DecodeUtf16(bytes, encoding == Encoding::Utf16LE);
    const UINT codePage = CodePageOf(encoding);
    std::u16string out;
    std::string shift;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::string after = shift;
        const std::size_t n = CharacterLength(encoding, bytes, i, after);
        if (n == 0) {  // cut by the end
            out += kReplacement;
            break;
        }
        const std::string_view character = bytes.substr(i, n);
        const auto first = static_cast<unsigned char>(bytes[i]);
        bool ok = false;
        if (encoding == Encoding::Iso2022Jp) {
            // A known escape sequence shows nothing; an unknown one is an invalid byte.
            ok = first == 0x1B ? n > 1 : ConvertJis(shift, character, out);
        } else if (first < 0x80) {
            out += static_cast<char16_t>(first);
            ok = true;
        } else {
            ok = Convert(codePage, character, out);
        }
        if (ok) {
            shift = std::move(after);
            i += n;
        } else {
            out += kReplacement;
            i += 1;
        }
    }
    return out;
}

}  // namespace viewer
