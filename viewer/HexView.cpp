/*
 * Draws a HexModel's rows in a scroll area, painting only the rows that fit the viewport. The
 * scroll bar counts steps of rowsPerStep_ rows, so row counts beyond an int still fit its range.
 * UpdateScrollRange runs on construction and on resize, and each paint asks the model for the
 * visible rows or shows the read error.
 */
#include "viewer/HexView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "platform/vcl/AnsiStrings.h"
#include "viewer/ContentSource.h"
#include "viewer/ViewerTexts.h"

namespace viewer {

HexView::HexView(ContentSource& source, QWidget* parent)
    : QAbstractScrollArea(parent), model_(source) {
    setObjectName(QStringLiteral("HexView"));
    setFocusPolicy(Qt::StrongFocus);  // scrolls with the keys too
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    const std::int64_t rows = model_.RowCount();
    // The scroll bar holds an int, so with more rows than INT_MAX one step spans several rows:
    // 3,000,000,000 rows give 2 rows per step. An empty content still gives 1.
    rowsPerStep_ = std::max<std::int64_t>(1, (rows + INT_MAX - 1) / INT_MAX);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            [this] { viewport()->update(); });
    UpdateScrollRange();
}

int HexView::LineHeight() const { return fontMetrics().height(); }

int HexView::VisibleRowCount() const {
    return std::max(1, viewport()->height() / std::max(1, LineHeight()));
}

std::int64_t HexView::FirstVisibleRow() const {
    // Clamped to the last row, so a step that overshoots never starts past the content.
    return std::min<std::int64_t>(verticalScrollBar()->value() * rowsPerStep_,
                                  std::max<std::int64_t>(0, model_.RowCount() - 1));
}

void HexView::UpdateScrollRange() {
    const std::int64_t last = std::max<std::int64_t>(0, model_.RowCount() - VisibleRowCount());
    // The range ends where the last screen is full. With 100 rows and 30 visible, the maximum is
    // 70 at one row per step.
    verticalScrollBar()->setRange(0, static_cast<int>((last + rowsPerStep_ - 1) / rowsPerStep_));
    verticalScrollBar()->setPageStep(
        std::max(1, static_cast<int>(VisibleRowCount() / rowsPerStep_)));
    // Horizontal scrolling spans the width of 80 digits minus the viewport width, and nothing when
    // the viewport is wider.
    horizontalScrollBar()->setRange(
        0, std::max(0, fontMetrics().horizontalAdvance(QString(80, QLatin1Char('0'))) -
                           viewport()->width()));
}

void HexView::ScrollToOffset(std::int64_t offset) {
    const std::int64_t row = HexModel::RowOf(std::clamp<std::int64_t>(offset, 0, model_.Size()));
    verticalScrollBar()->setValue(
        static_cast<int>(std::min<std::int64_t>(row / rowsPerStep_, INT_MAX)));
}

QStringList HexView::VisibleLines() {
    QStringList lines;
    const std::int64_t first = FirstVisibleRow();
    const std::int64_t end = std::min<std::int64_t>(model_.RowCount(), first + VisibleRowCount());
    try {
        for (std::int64_t r = first; r < end; ++r) lines << HexModel::Line(model_.RowAt(r));
        // A full read clears an earlier error, so the rows come back once the source reads again.
        readError_.clear();
    } catch (const std::exception& e) {
        readError_ = QString::fromUtf8(texts::kReadFailed).arg(AnsiToQString(e.what()));
    }
    return lines;
}

void HexView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QStringList lines = VisibleLines();
    const int h = LineHeight();
    const int x = 4 - horizontalScrollBar()->value();
    // Any failure replaces the whole view with the message, even the rows read before it.
    if (!readError_.isEmpty()) {
        painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::TextWordWrap, readError_);
        return;
    }
    for (int i = 0; i < lines.size(); ++i) {
        painter.drawText(x, i * h + fontMetrics().ascent(), lines[i]);
    }
}

void HexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void HexView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) return verticalScrollBar()->setValue(0);
    if (event->key() == Qt::Key_End)
        return verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace viewer
