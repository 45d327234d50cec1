/*
 * Checks that DetectKind tells a content's kind from its first bytes, and that DefaultView picks a
 * view for each kind. Image formats open in the image view and text in the text view. PDF,
 * archives, Office files and other binary data open in the hex view. A memo cell opens as text
 * whatever it holds. KindName gives each kind a non-empty display name.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/ContentKind.h"

using namespace viewer;
using namespace std::string_literals;

namespace {

// Builds 54 bytes: "BM", twelve zero bytes, the header size 40 in little-endian order, then 36
// zero bytes. The "text starting with BM" case below shows that the two letters alone are not
// enough.
std::string Bmp() {
    std::string b = "BM"s + std::string(12, '\0');
    b += "\x28\x00\x00\x00"s;  // BITMAPINFOHEADER
    return b + std::string(36, '\0');
}

}  // namespace

TEST(ContentKindTest, KindsAreToldFromTheFirstBytes) {
    struct Case {
        const char* name;
        std::string head;
        ContentKind kind;
        ViewKind view;
    } cases[] = {
        {"empty", "", ContentKind::Empty, ViewKind::Text},
        {"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, ContentKind::Png, ViewKind::Image},
        {"jpeg", "\xff\xd8\xff\xe0\0\x10JFIF"s, ContentKind::Jpeg, ViewKind::Image},
        {"gif87", "GIF87a\x01\0\x01\0"s, ContentKind::Gif, ViewKind::Image},
        {"gif89", "GIF89a\x01\0\x01\0"s, ContentKind::Gif, ViewKind::Image},
        {"bmp", Bmp(), ContentKind::Bmp, ViewKind::Image},
        {"text starting with BM", "BMW and BMX are brands.\n", ContentKind::Text, ViewKind::Text},
        {"webp", "RIFF\x24\0\0\0WEBPVP8 "s, ContentKind::WebP, ViewKind::Image},
        {"riff that is not webp", "RIFF\x24\0\0\0WAVEfmt "s, ContentKind::Binary, ViewKind::Hex},
        {"pdf", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"s, ContentKind::Pdf, ViewKind::Hex},
        {"zip", "PK\x03\x04\x14\0\0\0\x08\0hello.txt"s, ContentKind::Zip, ViewKind::Hex},
        {"empty zip", "PK\x05\x06"s + std::string(18, '\0'), ContentKind::Zip, ViewKind::Hex},
        {"docx", "PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0[Content_Types].xml"s,
         ContentKind::OfficeOpenXml, ViewKind::Hex},
        {"xls", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0"s, ContentKind::OfficeLegacy, ViewKind::Hex},
        {"ascii", "hello, world\r\n\tsecond line\n", ContentKind::Text, ViewKind::Text},
        {"utf-8 japanese", "日本語のテキスト", ContentKind::Text, ViewKind::Text},
        {"shift_jis japanese", "\x95\x5c\x8e\xa6\x83\x5c\x83\x74\x83\x67", ContentKind::Text,
         ViewKind::Text},
        {"utf-16le with bom", "\xff\xfeh\0i\0"s, ContentKind::Text, ViewKind::Text},
        {"a nul byte", "abc\0def"s, ContentKind::Binary, ViewKind::Hex},
        {"control bytes", "\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f", ContentKind::Binary,
         ViewKind::Hex},
    };
    for (const Case& c : cases) {
        // The second argument is true here because each sample is the whole value, unlike the cut
        // sample below.
        EXPECT_EQ(DetectKind(c.head, true), c.kind) << c.name;
        // Passing false for the memo flag lets the kind alone decide the view.
        EXPECT_EQ(DefaultView(DetectKind(c.head, true), false), c.view) << c.name;
        EXPECT_FALSE(KindName(c.kind).isEmpty()) << c.name;
    }
}

TEST(ContentKindTest, AHeadCutInsideACharacterIsStillText) {
    // The sample ends after a lead byte: not a sign of binary data unless it is the whole value.
    const std::string head = "\x95\x5c\x8e\xa6\x83\x5c\x83"s;
    // Passing false says the sample is only the start of a longer value, so a trailing lead byte
    // does not count as binary.
    EXPECT_EQ(DetectKind(head, false), ContentKind::Text);
}

TEST(ContentKindTest, AMemoCellOpensAsTextWhateverItHolds) {
    EXPECT_EQ(DefaultView(ContentKind::Png, true), ViewKind::Text);
    EXPECT_EQ(DefaultView(ContentKind::Binary, true), ViewKind::Text);
}
