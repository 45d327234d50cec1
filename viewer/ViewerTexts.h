/*
 * Japanese UTF-8 strings for the viewer's labels, captions and messages, kept as plain char
 * pointers; callers turn them into QString with fromUtf8, then QString::arg fills %1, %2 and %3 in
 * order.
 */
#pragma once
// Every text the viewer shows, in one place (sources are UTF-8).

namespace viewer::texts {

inline constexpr const char* kTitle = "内容の表示 - %1";
inline constexpr const char* kNullCell = "フィールド '%1' は NULL です。表示する内容がありません。";
inline constexpr const char* kSize = "サイズ: %1 バイト (%2)";
inline constexpr const char* kKind = "種類: %1";
// The & in (&I), (&T), (&H) and the like marks the letter Qt underlines as the widget's keyboard
// mnemonic.
inline constexpr const char* kImageView = "画像(&I)";
inline constexpr const char* kTextView = "テキスト(&T)";
inline constexpr const char* kHexView = "16進(&H)";
inline constexpr const char* kEncoding = "文字コード(&E):";
inline constexpr const char* kPreviousPage = "前へ(&P)";
inline constexpr const char* kNextPage = "次へ(&N)";
inline constexpr const char* kTextPosition = "%1 - %2 バイト目 (全 %3 バイト)";
inline constexpr const char* kSaveToFile = "ファイルに保存(&F)";
inline constexpr const char* kSaveToFileTitle = "ファイルに保存";
inline constexpr const char* kSavingCaption = "ファイルに書き込んでいます";
inline constexpr const char* kClose = "閉じる(&C)";
inline constexpr const char* kShortRead =
    "ファイル '%1' を保存できません。\n内容を最後まで読めませんでした (%2 / %3 バイト)。";
inline constexpr const char* kReadFailed = "内容を読み込めません: %1";

// DecodeImage fills %1 and %2 with the width and height the reader reports before any reduction.
inline constexpr const char* kImageTooLarge =
    "画像が大きすぎるため表示できません (%1 × %2 ピクセル)。16進表示で確認してください。";
// Caption passes the image's full size here, not the reduced size drawn, so the numbers are the
// original pixels.
inline constexpr const char* kImageReduced = "%1 × %2 ピクセル (縮小して表示しています)";
inline constexpr const char* kImageFullSize = "%1 × %2 ピクセル";
inline constexpr const char* kImageUnreadable = "画像として読み込めません: %1";
// %1 gets the whole-input limit in megabytes, so the default 16 << 20 bytes becomes "16 MB".
inline constexpr const char* kImageInputTooLarge =
    "この形式の画像は全体を読み込む必要があり、サイズが上限 (%1) を超えるため表示できません。";

// Kinds, as the size line shows them.
inline constexpr const char* kKindEmpty = "空";
inline constexpr const char* kKindPng = "PNG 画像";
inline constexpr const char* kKindJpeg = "JPEG 画像";
inline constexpr const char* kKindGif = "GIF 画像";
inline constexpr const char* kKindBmp = "BMP 画像";
inline constexpr const char* kKindWebP = "WebP 画像";
inline constexpr const char* kKindPdf = "PDF 文書";
inline constexpr const char* kKindZip = "ZIP アーカイブ";
inline constexpr const char* kKindOfficeOpenXml = "Office 文書 (ZIP 形式)";
inline constexpr const char* kKindOfficeLegacy = "Office 文書 (旧形式)";
inline constexpr const char* kKindText = "テキスト";
inline constexpr const char* kKindBinary = "バイナリ";

}  // namespace viewer::texts
