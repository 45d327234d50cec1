#pragma once
// The parts of a table view that sort, filter and find: the filter row under the column headers,
// the line above the grid that counts the rows, and the find bar under it. The view drives them;
// the work runs in the database through the data set's view.

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QToolButton;

namespace data {
class Connection;
class RowCounter;
}

// The column headers with the filter row under them: one text box per column, moved, resized,
// hidden and scrolled with its section. A click on a header is the view's (it sorts).
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget* parent);

    void SetFilterRowVisible(bool visible);
    bool FilterRowVisible() const { return filterHeight_ > 0; }
    // Makes a box for each of `columns` columns; `hint` gives each one's placeholder. Texts stay
    // while the number of columns does.
    void SetFilterColumns(int columns, const std::function<QString(int)>& hint);
    int FilterColumnCount() const { return static_cast<int>(edits_.size()); }
    QString FilterText(int column) const;
    QLineEdit* FilterEdit(int column) const;
    // Marks a column's box as holding a text that could not be read, with `why` as its tip;
    // an empty `why` clears the mark.
    void SetFilterError(int column, const QString& why);
    void ClearFilters();

    // Enter in a box, or a pause after typing.
    std::function<void()> OnFiltersChanged;
    // Esc in a box.
    std::function<void()> OnEscape;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceFilters();

    int filterHeight_ = 0;  // 0 while the filter row is hidden
    std::vector<QLineEdit*> edits_;  // children of the viewport
    QTimer pause_;
};

// "1,234 件 / 1,000,000 件", counted in the background, with a button that clears the filters.
class GridCountLine : public QWidget {
    Q_OBJECT
public:
    explicit GridCountLine(QWidget* parent = nullptr);
    ~GridCountLine() override;

    // Counts anew: all rows when `total` is given (a new table), the filtered ones when
    // `filtered` is given; null leaves that count as it is.
    void Count(std::unique_ptr<data::RowCounter> total, std::unique_ptr<data::RowCounter> filtered,
               bool filtering, int hiddenChanges);
    // Shows "…" for the counts that are about to start; a count of all rows starts from what the
    // database holds, with no unsaved rows.
    void Expect(bool total, bool filtering, int hiddenChanges);
    // Rows appended (positive) or deleted (negative) and not saved yet: the database's counts
    // do not see them, the line adds them to what it shows.
    void AddUnsavedRows(int rows);
    // The rows the grid shows in all (those the filters let through when filtering), unsaved
    // ones included; nothing while that is not counted yet.
    std::optional<std::int64_t> ShownRows() const;
    // Shows a filter text that could not be read instead of the counts.
    void ShowError(const QString& why);
    // Shows what the grid waits for instead of the counts, until called with an empty text.
    void ShowBusy(const QString& what);
    void Reset();
    QString Text() const { return label_->text(); }
    // Stops the counts in progress (they show "?").
    void Stop();
    bool Counting() const { return totalCounter_ || filteredCounter_ || expectTotal_ || expectFiltered_; }

    std::function<void()> OnClearFilters;

private:
    void Poll();
    void Show();

    QLabel* label_;
    QPushButton* clear_;
    QTimer poll_;
    std::unique_ptr<data::RowCounter> totalCounter_, filteredCounter_;
    std::optional<std::int64_t> total_, filtered_;
    QString totalError_, filteredError_, error_, busy_;
    bool counted_ = false;  // a table is open and counted
    bool expectTotal_ = false, expectFiltered_ = false;
    bool filtering_ = false;
    int hidden_ = 0;
    std::int64_t unsaved_ = 0;  // rows appended less rows deleted since the rows were counted
};

// Ctrl+F: a text searched in the shown columns, from the current row down (F3) or up (Shift+F3).
class GridFindBar : public QWidget {
    Q_OBJECT
public:
    explicit GridFindBar(QWidget* parent = nullptr);
    QLineEdit* Edit() const { return edit_; }
    QString Text() const { return edit_->text(); }
    void SetNotFound(bool notFound);
    bool NotFoundShown() const { return !status_->text().isEmpty(); }

    std::function<void(bool forward)> OnFind;
    std::function<void()> OnClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    QLabel* status_;
};

// Runs `work`, a read of the rows in a new order or under new conditions, off the window's thread
// and waits for it with the window alive. When it takes longer than `quiet`, `line` shows `what`;
// Esc or a click in `grid` stops it, and other input is dropped until it is over. Throws what
// the work threw, or EAbort when it was stopped (the rows then stay as they were).
void WaitForRead(QWidget& grid, GridCountLine& line, const QString& what, std::chrono::milliseconds quiet,
                 data::Connection& connection, const std::function<void()>& work);
