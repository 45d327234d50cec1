/*
 * Finds where one character ends in each encoding, without decoding it. CharacterLength looks at
 * the lead byte, then checks its trail bytes. For ISO-2022-JP it relies on EscapeSequenceLength
 * and keeps the escape in force in `shift`, which the caller must carry from one call to the next
 * over the same bytes.
 */
#include "viewer/Encodings.h"

namespace viewer {

namespace {

using namespace std::string_view_literals;

unsigned char At(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

// True for an escape of at least three bytes whose second byte is '$'. The empty shift gives
// false.
bool DoubleByteShift(const std::string& shift) { return shift.size() >= 3 && shift[1] == '$'; }

}  // namespace

std::size_t EscapeSequenceLength(std::string_view b, std::size_t i, bool& cut) {
    static constexpr std::string_view kKnown[] = {"\x1b(B"sv,  "\x1b(J"sv,  "\x1b(I"sv,
                                                  "\x1b$@"sv,  "\x1b$B"sv,  "\x1b$(D"sv,
                                                  "\x1b$(O"sv, "\x1b$(Q"sv, "\x1b$(P"sv};
    cut = false;
    const std::string_view rest = b.substr(i);
    for (std::string_view e : kKnown) {
        if (rest.size() >= e.size()) {
            if (rest.substr(0, e.size()) == e) return e.size();
        } else if (e.substr(0, rest.size()) == rest) {
            cut = true;
        }
    }
    return 0;
}

std::size_t CharacterLength(Encoding encoding, std::string_view b, std::size_t i, std::string& shift) {
    const std::size_t left = b.size() - i;
    const unsigned char c = At(b, i);
    // need(n) gives 0 when fewer than n bytes are left and 1 when a trail byte fails its check, in
    // which case the lead byte stands alone as invalid. Otherwise it gives n.
    auto need = [&](std::size_t n, auto trailOk) -> std::size_t {
        if (left < n) return 0;
        for (std::size_t k = 1; k < n; ++k) {
            if (!trailOk(At(b, i + k))) return 1;
        }
        return n;
    };
    switch (encoding) {
        case Encoding::Utf8: {
            const auto cont = [](unsigned char t) { return (t & 0xC0) == 0x80; };
            if (c < 0x80) return 1;
            if ((c & 0xE0) == 0xC0) return need(2, cont);
            // Bytes E3 81 at the end of `b` give 0, which tells the caller that the character
            // continues past it.
            if ((c & 0xF0) == 0xE0) return need(3, cont);
            if ((c & 0xF8) == 0xF0) return need(4, cont);
            return 1;
        }
        case Encoding::ShiftJis: {
            // The trail byte may be 0x5C ('\\' in ASCII), as in "表" and "ソ": it belongs to the
            // lead byte before it.
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                return need(2, [](unsigned char t) { return t >= 0x40 && t != 0x7F && t <= 0xFC; });
            }
            return 1;
        }
        case Encoding::EucJp: {
            const auto high = [](unsigned char t) { return t >= 0xA1 && t <= 0xFE; };
            if (c == 0x8E) return need(2, [](unsigned char t) { return t >= 0xA1 && t <= 0xDF; });
            if (c == 0x8F) return need(3, high);
            if (high(c)) return need(2, high);
            return 1;
        }
        case Encoding::Iso2022Jp: {
            if (c == 0x1B) {
                bool cut = false;
                const std::size_t n = EscapeSequenceLength(b, i, cut);
                // A cut escape gives 0, like a cut character, and `shift` is left as it was.
                if (cut) return 0;
                if (n > 0)
                    shift = n == 3 && b.substr(i, 3) == "\x1b(B"sv ? std::string()
                                                                   : std::string(b.substr(i, n));
                // An escape that is not known counts as one byte and changes no shift.
                return n > 0 ? n : 1;
            }
            if (DoubleByteShift(shift) && c >= 0x21 && c <= 0x7E) {
                return need(2, [](unsigned char t) { return t >= 0x21 && t <= 0x7E; });
            }
            return 1;
        }
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            if (left < 2) return 0;
            const bool le = encoding == Encoding::Utf16LE;
            const auto unit = [&](std::size_t at) {
                return le ? At(b, at) | (At(b, at + 1) << 8) : (At(b, at) << 8) | At(b, at + 1);
            };
            const unsigned u = unit(i);
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (left < 4) return 0;
                const unsigned low = unit(i + 2);
                // A high surrogate followed by a unit outside the low range stands alone. LE bytes
                // 3D D8 41 00 give 2.
                return low >= 0xDC00 && low <= 0xDFFF ? 4 : 2;
            }
            return 2;
        }
    }
    return 1;
}

}  // namespace viewer
