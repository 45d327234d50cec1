#pragma once
// What a content is, told from its first bytes, and which view shows it best.

#include <QString>
#include <cstddef>
#include <string_view>

namespace viewer {

enum class ContentKind {
    Empty,
    Png,
    Jpeg,
    Gif,
    Bmp,
    WebP,
    Pdf,
    Zip,
    OfficeOpenXml,
    OfficeLegacy,
    Text,
    Binary
};

enum class ViewKind { Image, Text, Hex };

// How many first bytes DetectKind wants to see (fewer are fine for short contents).
inline constexpr std::size_t kKindSampleBytes = std::size_t{64} << 10;

// `head` is the start of the content (up to kKindSampleBytes); `complete` says that it is the
// whole content, so a character cut at its end is not a sign of binary data.
ContentKind DetectKind(std::string_view head, bool complete);

// The kind as the viewer names it ("PNG 画像", "テキスト", ...).
QString KindName(ContentKind kind);

// The view a content of this kind opens in; a memo cell always opens as text.
ViewKind DefaultView(ContentKind kind, bool memo) noexcept;

}  // namespace viewer
