/*
 * Names a content's kind from its first bytes and picks the view it opens in. DetectKind tries
 * fixed signatures in a set order, and the first match wins; when none matches, LooksLikeText
 * chooses between Text and Binary. KindName maps each kind to its display text, and DefaultView
 * maps a kind and the memo flag to a view.
 */
#include "viewer/ContentKind.h"

#include <cstdint>

#include "viewer/TextDecoding.h"
#include "viewer/ViewerTexts.h"

namespace viewer {

namespace {

// A head shorter than the magic yields a shorter substring, so it never matches.
bool StartsWith(std::string_view head, std::string_view magic) {
    return head.substr(0, magic.size()) == magic;
}

// Reads the four bytes at `at` as a little-endian number, so bytes 28 00 00 00 give 40. The caller
// must make sure that at + 4 bytes exist.
std::uint32_t Le32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// "BM" starts many texts; a bitmap also has one of the known header sizes at byte 14.
bool IsBmp(std::string_view head) {
    // Reading four bytes at byte 14 needs at least 18 bytes, so the size is checked before Le32
    // runs.
    if (!StartsWith(head, "BM") || head.size() < 18) return false;
    switch (Le32(head, 14)) {
        case 12:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

}  // namespace

ContentKind DetectKind(std::string_view head, bool complete) {
    using namespace std::string_view_literals;
    if (head.empty()) return ContentKind::Empty;
    if (StartsWith(head, "\x89PNG\r\n\x1a\n"sv)) return ContentKind::Png;
    if (StartsWith(head, "\xff\xd8\xff"sv)) return ContentKind::Jpeg;
    if (StartsWith(head, "GIF87a"sv) || StartsWith(head, "GIF89a"sv)) return ContentKind::Gif;
    if (IsBmp(head)) return ContentKind::Bmp;
    // The size check keeps substr(8, 4) from starting past the end. Bytes 4 to 7 are not examined.
    if (head.size() >= 12 && StartsWith(head, "RIFF"sv) && head.substr(8, 4) == "WEBP"sv)
        return ContentKind::WebP;
    if (StartsWith(head, "%PDF-"sv)) return ContentKind::Pdf;
    // Only the head is searched for the content-types entry, so an archive whose entry lies past
    // the sample is reported as Zip.
    if (StartsWith(head, "PK\x03\x04"sv) || StartsWith(head, "PK\x05\x06"sv)) {
        // Office documents of today are ZIP files whose parts list their content types.
        return head.find("[Content_Types].xml"sv) != std::string_view::npos
                   ? ContentKind::OfficeOpenXml
                   : ContentKind::Zip;
    }
    if (StartsWith(head, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv)) return ContentKind::OfficeLegacy;
    // No signature matched, so the text check decides.
    return LooksLikeText(head, complete) ? ContentKind::Text : ContentKind::Binary;
}

QString KindName(ContentKind kind) {
    // Starts as the binary name, so a value outside the listed cases still gets a name.
    const char* name = texts::kKindBinary;
    switch (kind) {
        case ContentKind::Empty:
            name = texts::kKindEmpty;
            break;
        case ContentKind::Png:
            name = texts::kKindPng;
            break;
        case ContentKind::Jpeg:
            name = texts::kKindJpeg;
            break;
        case ContentKind::Gif:
            name = texts::kKindGif;
            break;
        case ContentKind::Bmp:
            name = texts::kKindBmp;
            break;
        case ContentKind::WebP:
            name = texts::kKindWebP;
            break;
        case ContentKind::Pdf:
            name = texts::kKindPdf;
            break;
        case ContentKind::Zip:
            name = texts::kKindZip;
            break;
        case ContentKind::OfficeOpenXml:
            name = texts::kKindOfficeOpenXml;
            break;
        case ContentKind::OfficeLegacy:
            name = texts::kKindOfficeLegacy;
            break;
        case ContentKind::Text:
            name = texts::kKindText;
            break;
        case ContentKind::Binary:
            name = texts::kKindBinary;
            break;
    }
    return QString::fromUtf8(name);
}

namespace {
bool IsImage(ContentKind kind) noexcept {
    return kind == ContentKind::Png || kind == ContentKind::Jpeg || kind == ContentKind::Gif ||
           kind == ContentKind::Bmp || kind == ContentKind::WebP;
}
}  // namespace

ViewKind DefaultView(ContentKind kind, bool memo) noexcept {
    // A memo cell opens as text even when its bytes match an image signature. Pdf, Zip and the
    // Office kinds fall to the hex view.
    if (memo || kind == ContentKind::Text || kind == ContentKind::Empty) return ViewKind::Text;
    return IsImage(kind) ? ViewKind::Image : ViewKind::Hex;
}

}  // namespace viewer
