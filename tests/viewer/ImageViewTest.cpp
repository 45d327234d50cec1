#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <vector>

#include "viewer/ContentSource.h"
#include "viewer/ImageView.h"

using namespace viewer;

namespace {

std::string Encoded(const QSize& size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

// WebP comes with Qt's image format plugins, which the Windows build leaves out.
bool Writes(const char* format) { return QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower()); }

// Qt reads GIF but does not write it.
const std::string kOnePixelGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
    43);

}  // namespace

TEST(ImageViewTest, ImagesDecodeWithinTheBudgetOrSaySoWhenTheyCannot) {
    constexpr std::int64_t kBudget = std::int64_t{1} << 20;  // 512 × 512 pixels
    struct Case {
        const char* name;
        std::string bytes;
        bool shown;
        bool reduced;
    };
    std::vector<Case> cases = {
        {"small png", Encoded({64, 48}, "PNG"), true, false},
        {"small gif", kOnePixelGif, true, false},
        {"small bmp", Encoded({64, 48}, "BMP"), true, false},
        {"small jpeg", Encoded({64, 48}, "JPEG"), true, false},
        // JPEG can be decoded reduced; PNG cannot, so a PNG over the budget is refused.
        {"large jpeg", Encoded({1600, 1200}, "JPEG"), true, true},
        {"large png", Encoded({1600, 1200}, "PNG"), false, false},
        {"not an image", std::string("hello, world"), false, false},
        {"a cut png", Encoded({64, 48}, "PNG").substr(0, 60), false, false},
    };
    if (Writes("WEBP")) cases.push_back({"small webp", Encoded({64, 48}, "WEBP"), true, false});
    for (const Case& c : cases) {
        auto source = SourceFromBytes(c.bytes);
        const DecodedImage d = DecodeImage(*source, kBudget);
        EXPECT_EQ(!d.image.isNull(), c.shown) << c.name;
        EXPECT_EQ(d.problem.isEmpty(), c.shown) << c.name << ": " << d.problem.toStdString();
        EXPECT_EQ(d.reduced, c.reduced) << c.name;
        if (!d.image.isNull()) {
            EXPECT_LE(d.image.sizeInBytes(), kBudget) << c.name;
        }
    }
}

TEST(ImageViewTest, AReducedImageKeepsItsProportionsAndNamesItsFullSize) {
    auto source = SourceFromBytes(Encoded({1600, 1200}, "JPEG"));
    ImageView view;
    view.SetImage(DecodeImage(*source, std::int64_t{1} << 20));
    const QImage& image = view.Decoded().image;
    ASSERT_FALSE(image.isNull());
    EXPECT_NEAR(double(image.width()) / image.height(), 4.0 / 3.0, 0.02);
    EXPECT_TRUE(view.Caption().contains(QStringLiteral("1600 × 1200")))
        << view.Caption().toStdString();
    EXPECT_TRUE(view.Caption().contains(QStringLiteral("縮小"))) << view.Caption().toStdString();
}

TEST(ImageViewTest, WholeInputReadersAreNotGivenAHugeInput) {
    // The PPM reader reads in pieces; the WebP reader takes its whole input, so a WebP over the
    // input limit is refused before its reader could take it all into memory.
    auto source = SourceFromBytes(Encoded({64, 48}, "PPM") + std::string(4096, '\0'));
    const DecodedImage ok = DecodeImage(*source, std::int64_t{1} << 20, 1 << 20);
    EXPECT_TRUE(ok.problem.isEmpty()) << ok.problem.toStdString();
    if (!Writes("WEBP")) return;
    auto webp = SourceFromBytes(Encoded({64, 48}, "WEBP"));
    const DecodedImage refused = DecodeImage(*webp, std::int64_t{1} << 20, 16);
    EXPECT_TRUE(refused.image.isNull());
    EXPECT_FALSE(refused.problem.isEmpty());
}
