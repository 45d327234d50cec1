#pragma once
// The image view: decodes a content with Qt's image readers within a memory budget and shows it
// scaled to the window.

#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/data/BlobReader.h"

namespace viewer {

using ContentSource = data::BlobReader;

// Decoded pixels one image may take; a larger image is decoded reduced where its reader can do
// that (JPEG), else refused.
inline constexpr std::int64_t kImageBudgetBytes = std::int64_t{32} << 20;
// Formats whose readers take the whole input into memory are read only up to this size.
inline constexpr std::int64_t kWholeInputLimitBytes = std::int64_t{16} << 20;

struct DecodedImage {
    QImage image;    // null when it could not be shown
    QSize fullSize;  // the image's own size, when known
    bool reduced = false;
    QString problem;  // why there is no image (Japanese), empty when there is one
};

DecodedImage DecodeImage(ContentSource& source, std::int64_t budgetBytes = kImageBudgetBytes,
                         std::int64_t wholeInputLimitBytes = kWholeInputLimitBytes);

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    void SetImage(DecodedImage decoded);
    const DecodedImage& Decoded() const { return decoded_; }
    // The caption under the picture: its size, or why there is none.
    QString Caption() const;

private:
    class Canvas;
    Canvas* canvas_;
    QLabel* caption_;
    DecodedImage decoded_;
};

}  // namespace viewer
