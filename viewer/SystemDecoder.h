#pragma once
// The system's decoder beneath TextDecoding: iconv on Linux (SystemDecoder.cpp), the code pages
// of MultiByteToWideChar on Windows (windows/SystemDecoder.cpp), which needs no Qt.

#include <string>
#include <string_view>

#include "viewer/Encodings.h"

namespace viewer {

// Decodes bytes that start on a character boundary in ASCII (for ISO-2022-JP, the escape sequence
// in force comes first). An invalid sequence becomes one U+FFFD and decoding goes on after its
// first byte (its first unit in UTF-16); a sequence cut by the end becomes one U+FFFD.
std::u16string SystemDecode(Encoding encoding, std::string_view bytes);

}  // namespace viewer
