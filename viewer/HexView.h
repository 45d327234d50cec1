#pragma once
// The hex view: draws only the rows on screen, each read through the hex model when painted.

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>

#include "viewer/HexModel.h"

namespace viewer {

class HexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    HexView(ContentSource& source, QWidget* parent = nullptr);

    // Scrolls so that the row holding `offset` is the first one on screen (as far as the end
    // allows).
    void ScrollToOffset(std::int64_t offset);
    // The rows on screen now, as drawn (for copying and for tests).
    std::int64_t FirstVisibleRow() const;
    int VisibleRowCount() const;
    QStringList VisibleLines();
    // The error of the last read, empty while reading works.
    QString ReadError() const { return readError_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScrollRange();
    int LineHeight() const;

    HexModel model_;
    // The scroll bar counts in steps of `rowsPerStep_` rows, so that values beyond the scroll
    // bar's int range still reach their end.
    std::int64_t rowsPerStep_ = 1;
    QString readError_;
};

}  // namespace viewer
