#pragma once
// The Japanese encodings the viewer reads, and where their characters end: what the decoders of
// both systems share. Needs no Qt.

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

enum class Encoding { Utf8, ShiftJis, EucJp, Iso2022Jp, Utf16LE, Utf16BE };

inline constexpr Encoding kEncodings[] = {Encoding::Utf8,    Encoding::ShiftJis,
                                          Encoding::EucJp,   Encoding::Iso2022Jp,
                                          Encoding::Utf16LE, Encoding::Utf16BE};

// Bytes of the character at `i` of `bytes` (0 when the end of `bytes` cuts it); an invalid byte is
// a character of its own. For ISO-2022-JP an escape sequence is a character too, and `shift`
// becomes the one it puts in force.
std::size_t CharacterLength(Encoding encoding, std::string_view bytes, std::size_t i, std::string& shift);

// Length of the escape sequence at `i` that ISO-2022-JP knows (0 when it is none); `cut` tells
// that the end of `bytes` cuts one.
std::size_t EscapeSequenceLength(std::string_view bytes, std::size_t i, bool& cut);

}  // namespace viewer
