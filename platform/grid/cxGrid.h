#pragma once
// The grid: a table view over a data source, its columns bound by field name, editor properties
// with a BLOB editor whose button reaches a handler, and the level that puts the view into the
// grid control.

#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/cxGridShaping.h"
#include "platform/vcl/Controls.h"

class QKeyEvent;
class QMenu;
class QMimeData;
class TcxGridDBTableView;
class TcxGridDBColumn;

// Editor properties of a column; the class decides which in-place editor the column uses.
class TcxCustomEditProperties {
public:
    virtual ~TcxCustomEditProperties() = default;
    virtual const char* ClassName() const noexcept { return "TcxCustomEditProperties"; }
};

enum TcxBlobEditKind { bekAuto, bekBlob, bekMemo, bekPict, bekOle };

// Handler of (Sender, AButtonIndex): Sender is the column whose cell's button was clicked.
using TcxEditButtonClickEvent = std::function<void(TComponent* Sender, int AButtonIndex)>;

// The BLOB editor: the cell shows the content's size (a memo the start of its text) and a
// button; a click focuses the cell's column and runs OnButtonClick.
class TcxBlobEditProperties : public TcxCustomEditProperties {
public:
    const char* ClassName() const noexcept override { return "TcxBlobEditProperties"; }
    TcxBlobEditKind BlobEditKind = bekAuto;
    TcxEditButtonClickEvent OnButtonClick;
};

class TcxGridItemDataBinding {
public:
    explicit TcxGridItemDataBinding(TcxGridDBColumn& column) : column_(column) {}
    const std::string& FieldName() const noexcept { return fieldName_; }
    void SetFieldName(const std::string& name);

private:
    TcxGridDBColumn& column_;
    std::string fieldName_;
};

// A column of a table view. Owned by a component (the view's owner); freeing it removes it from
// its view.
class TcxGridDBColumn : public TComponent {
public:
    explicit TcxGridDBColumn(TComponent* AOwner);
    ~TcxGridDBColumn() override;
    const char* ClassName() const noexcept override { return "TcxGridDBColumn"; }

    TcxGridDBTableView* GridView() const noexcept { return view_; }
    TcxGridItemDataBinding DataBinding{*this};

    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool value);

    // The editor properties; nullptr until a class is set (the grid then picks its editor from
    // the field's type).
    TcxCustomEditProperties* Properties() const noexcept { return properties_.get(); }
    template <class P>
    P* SetPropertiesClass() {
        auto created = std::make_unique<P>();
        P* result = created.get();
        properties_ = std::move(created);
        Changed();
        return result;
    }
    TcxBlobEditProperties* BlobProperties() const noexcept {
        return dynamic_cast<TcxBlobEditProperties*>(properties_.get());
    }

    // Index among the view's columns (-1 without a view).
    int Index() const;

private:
    friend class TcxGridDBTableView;
    friend class TcxGridItemDataBinding;
    void Changed();
    TcxGridDBTableView* view_ = nullptr;
    bool visible_ = true;
    std::unique_ptr<TcxCustomEditProperties> properties_;
};

struct TcxGridTableOptionsData {
    bool Editing = true;
    bool Inserting = true;
    bool Deleting = true;
    bool DeletingConfirmation = true;
    bool Appending = false;
};

struct TcxNavigatorButtons {
    bool ConfirmDelete = true;
};

// The table view: a QTableView over the data source's data set.
class TcxGridDBTableView : public QTableView, public TComponent {
    Q_OBJECT
public:
    explicit TcxGridDBTableView(TComponent* AOwner);
    ~TcxGridDBTableView() override;
    const char* ClassName() const noexcept override { return "TcxGridDBTableView"; }

    TDataSource* DataSource() const { return model_.DataSource(); }
    void SetDataSource(TDataSource* source);

    // A counted pair; the layout follows the columns once the last EndUpdate ran.
    void BeginUpdate();
    void EndUpdate();

    // A new column owned by the view's owner, added at the end.
    TcxGridDBColumn* CreateColumn();
    int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    TcxGridDBColumn* Columns(int index) const { return columns_.at(static_cast<size_t>(index)); }

    // The focused column (the controller's focused item).
    TcxGridDBColumn* FocusedColumn() const;
    void SetFocusedColumn(TcxGridDBColumn* column);

    TcxGridTableOptionsData OptionsData;
    TcxNavigatorButtons NavigatorButtons;

    DataSetModel& Model() noexcept { return model_; }
    // True while a cell editor is open.
    bool Editing() const { return state() == EditingState; }

    // A file dropped from the desktop onto a cell of a BLOB column: the column, the record (0-based)
    // and the file's path. Drops of anything else, or onto other cells, are refused.
    std::function<void(TcxGridDBColumn* column, int row, const QString& fileName)> OnFileDrop;
    // Several files (or a folder) dropped anywhere on the grid: their paths.
    std::function<void(const QStringList& fileNames)> OnFilesDrop;

    // Shows the content of a BLOB cell (the column and the record, 0-based): asked for by a
    // double-click on the cell, Ctrl+Enter on it, or its context menu's "内容を表示(&V)".
    std::function<void(TcxGridDBColumn* column, int row)> OnViewContent;
    static QString ViewContentCaption();
    // Adds the window's commands to a cell's context menu (after the cell's own).
    std::function<void(QMenu& menu)> OnCellMenu;
    // The context menu of the cell at `index`; nullptr when the cell has none.
    std::unique_ptr<QMenu> CellMenu(const QModelIndex& index);

    // The records that have a selected cell (0-based, ascending); the focused one when no cell is
    // selected. Rows are selected with Shift or Ctrl and a click, Shift and the arrows, Ctrl+A.
    std::vector<int> SelectedRecords() const;
    // True when every record shown is selected (Ctrl+A): the rows not fetched yet count too.
    bool AllRecordsSelected() const;

    // Sorting, filtering and finding run in the database; changes not yet applied stay (see
    // TDataSet::SetView). A click on a column header sorts by it: ascending, descending, then the
    // table's order again; Shift+click adds the column to the sort or turns it.
    void SortByColumn(int column, bool add);
    // A read of the rows in a new order or under new conditions runs off the window's thread; when
    // it takes longer than this, the count line says so and Esc or a click in the grid stops it.
    void SetQuietWait(std::chrono::milliseconds wait) { quietWait_ = wait; }
    // The filter row under the headers (Ctrl+Shift+F); texts are read as data::ParseFilter reads them.
    void SetFilterRowVisible(bool visible);
    bool FilterRowVisible() const { return header_->FilterRowVisible(); }
    GridHeader& Header() const noexcept { return *header_; }
    // Shows the rows the filter row lets through. A text that cannot be read is marked in its box
    // with the reason, which the count line shows too, and the rows stay as they are.
    void ApplyFilters();
    void ClearFilters();
    // Ctrl+F shows the find bar; F3 and Shift+F3 find the next and the previous record.
    void ShowFindBar();
    // Moves to the next (previous) record that shows the find bar's text in a shown column; false
    // (and "見つかりません" in the bar) when there is none.
    bool FindNext(bool forward);
    // The line above the grid that counts the rows, and the find bar under it; the grid control
    // lays them out.
    GridCountLine& CountLine() const noexcept { return *countLine_; }
    GridFindBar& FindBar() const noexcept { return *findBar_; }
    // The changes were written to the database: its rows are counted there anew.
    void CountAnew() { Recount(true); }

    // Gives the keyboard focus to the grid, on the current record's first shown cell that takes
    // typing (a new record's, after an append).
    void FocusFirstEditableCell();

    // Deletes the focused record as the Delete key does, asking first when the options say so.
    void DeleteFocusedRecord();
    // The question asked before a record is deleted.
    static QString DeleteQuestion();

    // Ctrl+0 sets the focused cell to NULL, also from within a cell editor.
    static bool IsSetNullKey(const QKeyEvent& event);
    void SetFocusedCellNull();

protected:
    // Esc: the first takes back the cell editor (the delegate), the next the record being
    // edited or inserted; only then does the key reach the window.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // An open BLOB cell editor shows what its cell holds now (a file loaded into it).
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TcxGridDBColumn;
    friend class GridCellDelegate;
    void AddColumn(TcxGridDBColumn* column);
    void RemoveColumn(TcxGridDBColumn* column);
    void ColumnsChanged();
    void ApplyLayout();
    void ShowLater(std::exception_ptr error);
    // The one local file of a drag onto a BLOB cell at `pos`, with that cell; empty otherwise.
    QString DroppedFile(const QMimeData* mime, const QPoint& pos, QModelIndex* cell) const;
    // The local files of a drag of several files or of a folder; empty otherwise.
    QStringList DroppedFiles(const QMimeData* mime) const;
    void FollowDataSet();
    // Reads the rows of a gap that shows (see TDataSet::IsGap), a step at a time, from the event
    // loop: from above as scrolling reads rows at the end, from below in larger steps while the
    // rows under the gap stay where they are.
    void QueueGapRead();
    void ReadShownGap();
    // The rows one step reads of a gap that is scrolled to from below.
    static constexpr int kGapStepFromBelow = 8192;
    // Rows after a gap have no number until it is read, and the rows read into it are numbered
    // in the middle of the others: while there is one, the numbers' column fits any number.
    void FitRowNumbers(bool gaps);
    // A gap's record is one cell across the row, which says what it is.
    void SpanGaps(int first, int last);
    // The BLOB column of the cell at `index` when someone can show its content, else nullptr.
    TcxGridDBColumn* ViewableColumn(const QModelIndex& index) const;
    // Runs OnViewContent for a BLOB cell; false for any other cell.
    bool ViewContent(const QModelIndex& index);
    // Cancels an edit or insert; true when that took back something the user did.
    bool CancelRecord();
    void HideColumns();
    TcxGridDBColumn* ColumnAt(int index) const;

    // Puts `view` on the data set (an open cell editor's text is kept first) and counts anew.
    void ChangeView(data::RowView view);
    void Recount(bool newRows);
    void StartCounts();
    void FollowHeader();

    DataSetModel model_;
    GridHeader* header_;  // owned by the view
    // Laid out by the grid control, which becomes their parent; the view deletes them when it goes
    // first.
    QPointer<GridCountLine> countLine_;
    QPointer<GridFindBar> findBar_;
    const void* countedFor_ = nullptr;  // the data set whose rows were counted
    std::chrono::milliseconds quietWait_{150};
    // Counts start a moment after the rows show, so that they do not compete with the first screen.
    QTimer countLater_;
    bool countTotal_ = false;
    std::vector<TcxGridDBColumn*> columns_;
    int updateCount_ = 0;
    bool layoutPending_ = false;
    bool errorPending_ = false;
    bool gapReadQueued_ = false;
    bool gapReadFailed_ = false;  // until the rows are read anew
    int lastScroll_ = 0;
    bool scrolledUp_ = false;  // by the last move of the vertical scroll bar
    bool keepRowUnderGap_ = false;  // a gap is being read from below: the row under it stays put
};

// The grid control; its level shows one view.
class TcxGrid : public QWidget, public TComponent {
    Q_OBJECT
public:
    TcxGrid(TComponent* AOwner, QWidget* parent);
    explicit TcxGrid(QWidget* parent = nullptr) : TcxGrid(OwnerFromParent(parent), parent) {}
    ~TcxGrid() override;
    const char* ClassName() const noexcept override { return "TcxGrid"; }

    // Puts the view into the grid (done by the level).
    void ShowView(TcxGridDBTableView* view);
};

class TcxGridLevel : public TComponent {
public:
    TcxGridLevel(TComponent* AOwner, TcxGrid* grid);
    const char* ClassName() const noexcept override { return "TcxGridLevel"; }
    TcxGridDBTableView* GridView() const noexcept { return view_; }
    void SetGridView(TcxGridDBTableView* view);

private:
    QPointer<TcxGrid> grid_;
    QPointer<TcxGridDBTableView> view_;
};
