#include "viewer/ImageView.h"

#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "viewer/ContentSource.h"
#include "viewer/ViewerTexts.h"

namespace viewer {

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Readers that take their input piece by piece; the others read it whole first.
bool ReadsInPieces(const QByteArray& format) {
    static const QByteArray kStreamed[] = {"png", "jpeg", "jpg", "gif", "bmp",
                                           "ppm", "pgm",  "pbm", "ico"};
    for (const QByteArray& f : kStreamed) {
        if (format == f) return true;
    }
    return false;
}

}  // namespace

DecodedImage DecodeImage(ContentSource& source, std::int64_t budgetBytes,
                         std::int64_t wholeInputLimitBytes) {
    DecodedImage result;
    SourceDevice device(source);
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    // Qt's own guard against allocating more than the budget, whatever the reader does.
    reader.setAllocationLimit(static_cast<int>(std::max<std::int64_t>(1, budgetBytes >> 20)));
    if (!reader.canRead()) {
        result.problem = Text(texts::kImageUnreadable).arg(reader.errorString());
        return result;
    }
    if (!ReadsInPieces(reader.format()) && source.Size() > wholeInputLimitBytes) {
        result.problem = Text(texts::kImageInputTooLarge)
                             .arg(QStringLiteral("%1 MB").arg(wholeInputLimitBytes >> 20));
        return result;
    }
    const QSize size = reader.size();
    result.fullSize = size;
    if (size.isValid()) {
        const double bytes = 4.0 * size.width() * size.height();
        if (bytes > static_cast<double>(budgetBytes)) {
            // Only the JPEG reader decodes reduced; the others (PNG too) decode whole, then scale.
            const bool decodesReduced = reader.format() == "jpeg" || reader.format() == "jpg";
            if (!decodesReduced) {
                result.problem = Text(texts::kImageTooLarge).arg(size.width()).arg(size.height());
                return result;
            }
            // It decodes at the next 1/2, 1/4 or 1/8 above the size asked for, then scales: up to
            // four times the pixels asked for are held for a moment.
            const double factor =
                std::sqrt(static_cast<double>(budgetBytes) / (4.0 * bytes)) * 0.95;
            reader.setScaledSize(QSize(std::max(1, static_cast<int>(size.width() * factor)),
                                       std::max(1, static_cast<int>(size.height() * factor))));
            result.reduced = true;
        }
    }
    result.image = reader.read();
    if (result.image.isNull()) {
        result.problem = Text(texts::kImageUnreadable).arg(reader.errorString());
        result.reduced = false;
    }
    return result;
}

// Draws the image as large as the widget allows without enlarging it, centred.
class ImageView::Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent) : QWidget(parent) {
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }
    void SetImage(const QImage& image) {
        image_ = image;
        scaled_ = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) return;
        QSize target = image_.size();
        if (target.width() > width() || target.height() > height()) {
            target.scale(size(), Qt::KeepAspectRatio);
        }
        if (target.isEmpty()) return;
        if (scaled_.size() != target) {
            scaled_ = target == image_.size()
                          ? image_
                          : image_.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QPainter painter(this);
        painter.drawImage((width() - scaled_.width()) / 2, (height() - scaled_.height()) / 2,
                          scaled_);
    }

private:
    QImage image_;
    QImage scaled_;  // what was drawn last, kept for the next paint at the same size
};

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    canvas_ = new Canvas(this);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("ImageCaption"));
    caption_->setWordWrap(true);
    layout->addWidget(canvas_, 1);
    layout->addWidget(caption_);
}

void ImageView::SetImage(DecodedImage decoded) {
    decoded_ = std::move(decoded);
    canvas_->SetImage(decoded_.image);
    caption_->setText(Caption());
}

QString ImageView::Caption() const {
    if (!decoded_.problem.isEmpty()) return decoded_.problem;
    const QSize s = decoded_.fullSize.isValid() ? decoded_.fullSize : decoded_.image.size();
    return Text(decoded_.reduced ? texts::kImageReduced : texts::kImageFullSize)
        .arg(s.width())
        .arg(s.height());
}

}  // namespace viewer
