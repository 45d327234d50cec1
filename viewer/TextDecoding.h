#pragma once
// Japanese text in the encodings people meet in BLOBs: telling which one a content is in, and
// decoding it a window at a time so that no character is ever split at a window's edge.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/BlobReader.h"
#include "viewer/Encodings.h"

namespace viewer {

using ContentSource = data::BlobReader;

// The name the encoding chooser shows.
QString EncodingName(Encoding encoding);

// The encoding of a content from its start: a byte-order mark decides first, then ISO-2022-JP's
// escape sequences, then valid UTF-8; between Shift_JIS (CP932) and EUC-JP the one that decodes
// with fewer errors and, when both are clean, into more kana and kanji. `complete` says that
// `head` is the whole content (else a character cut at its end is not counted as an error).
Encoding DetectEncoding(std::string_view head, bool complete);

// True when `head` decodes in its detected encoding into text with hardly any invalid sequence
// or control character.
bool LooksLikeText(std::string_view head, bool complete);

// How many bytes at the start of `bytes` form whole characters. `bytes` starts on a character
// boundary with `shift` in force (ISO-2022-JP's escape sequence; empty for ASCII and for the
// other encodings); `shift` becomes what is in force after the counted bytes. With `atEnd` the
// bytes are the content's last, and a character cut at the end counts (it decodes as U+FFFD).
std::size_t WholeCharacters(Encoding encoding, std::string_view bytes, bool atEnd,
                            std::string& shift);

// Decodes bytes that start on a character boundary with `shift` in force; a sequence that is
// not valid in the encoding becomes U+FFFD.
QString Decode(Encoding encoding, std::string_view bytes, const std::string& shift = {});

// Where a page of text starts: a character boundary and the escape sequence in force there.
struct TextPosition {
    std::int64_t offset = 0;
    std::string shift;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

struct TextPage {
    QString text;
    TextPosition start;
    TextPosition next;  // where the following page starts
    bool atEnd = false;
};

// The smallest page that always holds a whole character with its escape sequence.
inline constexpr std::size_t kMinPageBytes = 8;

// Reads at most `pageBytes` bytes from `start` and decodes the whole characters among them; a
// byte-order mark at the very start is not shown.
TextPage ReadTextPage(ContentSource& source, Encoding encoding, const TextPosition& start,
                      std::size_t pageBytes);

}  // namespace viewer
