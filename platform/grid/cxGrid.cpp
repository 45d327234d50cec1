/*
 * Shows a data set as an editable grid: a QTableView over a DataSetModel, whose columns are the
 * view's TcxGridDBColumn objects, each passing its field name to the model through ApplyLayout.
 * GridCellDelegate makes the cell editors: a text-and-button editor for BLOB columns, and a
 * standard editor for other bound fields once the record could be put in edit. Sorting and
 * filtering build a new data::RowView and hand it to ChangeView, and the count line is then filled
 * by a count started on a 200 ms timer. Gap rows (rows a find passed over) are spanned across the
 * table and read once they scroll into view. TcxGrid shows one view at a time, with its count line
 * above it and its find bar below.
 */
#include "platform/grid/cxGrid.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <set>

#include "platform/data/FilterText.h"
#include "platform/data/drivers/RowCounter.h"
#include "platform/vcl/AnsiStrings.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ModalSeam.h"

// ---------------------------------------------------------------------------------------------
// Cell editors

namespace {

// The in-place editor of a BLOB cell: the cell's text and a button. A double-click on the text,
// Ctrl+Enter and the context menu ask to see the content, as they do on the cell itself.
class BlobCellEditor : public QWidget {
public:
    // cell_ is kept as a persistent index so that it follows rows inserted or removed while the
    // editor is open; onView and onMenu are the calls the delegate binds to the view's ViewContent
    // and CellMenu.
    BlobCellEditor(QWidget* parent, const QModelIndex& cell, std::function<void()> onView,
                   std::function<void(const QPoint&)> onMenu)
        : QWidget(parent), cell_(cell), onView_(std::move(onView)), onMenu_(std::move(onMenu)) {
        setObjectName("BlobCellEditor");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The text is what the model shows for the BLOB cell (its size or a memo's start); it is
        // read-only and is never written back.
        shown_ = new QLineEdit(cell.data().toString(), this);
        shown_->setReadOnly(true);
        shown_->setFrame(false);
        button = new QToolButton(this);
        button->setObjectName("BlobEditButton");
        button->setText(QStringLiteral("…"));
        // With no focus policy, a click on the button leaves the keyboard focus on the text.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(shown_, 1);
        layout->addWidget(button);
        // Keys typed in the editor go to the line edit, where the filter installed below sees them
        // first.
        setFocusProxy(shown_);
        setAutoFillBackground(true);
        shown_->installEventFilter(this);
    }
    QToolButton* button = nullptr;

    const QPersistentModelIndex& Cell() const noexcept { return cell_; }
    // Shows the cell's text as it is now.
    void Refresh() {
        if (cell_.isValid()) shown_->setText(cell_.data().toString());
    }

protected:
    // The events handled here return true, so the line edit never sees them; anything else,
    // including a plain Enter, goes on to the line edit and the view as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonDblClick:
                onView_();
                return true;
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                // Only Enter or Return with Ctrl held asks for the content; Enter without Ctrl
                // still ends the edit.
                if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                    (key->modifiers() & Qt::ControlModifier)) {
                    onView_();
                    return true;
                }
                break;
            }
            case QEvent::ContextMenu:
                // The menu opens at the event's global position, the same point the view uses for
                // a right-click on the cell.
                onMenu_(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QPersistentModelIndex cell_;
    QLineEdit* shown_;
    std::function<void()> onView_;
    std::function<void(const QPoint&)> onMenu_;
};

}  // namespace

// Makes the grid's cell editors and writes their text back. retyped_ and retypedText_ hold the
// cell and the text of an edit the data set refused, so that the reopened editor shows that text
// again.
class GridCellDelegate : public QStyledItemDelegate {
public:
    explicit GridCellDelegate(TcxGridDBTableView& view) : QStyledItemDelegate(&view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        TcxGridDBColumn* column = view_.ColumnAt(index.column());
        // With no column at this index, or with editing off for the view, there is no editor,
        // whatever the model's flags say.
        if (column == nullptr || !view_.OptionsData.Editing) return nullptr;
        if (column->BlobProperties() != nullptr) {
            // Showing the button does not start an edit; the button's handler decides.
            const QPersistentModelIndex cell(index);
            // The callbacks capture a persistent index rather than `index`, because they run
            // later, after rows may have moved.
            auto* editor = new BlobCellEditor(
                parent, index, [this, cell] { view_.ViewContent(cell); },
                [this, cell](const QPoint& at) {
                    if (auto menu = view_.CellMenu(cell)) menu->exec(at);
                });
            // The connection's context is the editor, so the slot goes away with the editor.
            QObject::connect(editor->button, &QToolButton::clicked, editor, [this, column] {
                // The column may be gone by now (a reopen rebuilt them): look it up again.
                const auto& cols = view_.columns_;
                if (std::find(cols.begin(), cols.end(), column) == cols.end()) return;
                // Focusing the column first lets the handler find the clicked column as the view's
                // focused one.
                view_.SetFocusedColumn(column);
                TcxBlobEditProperties* p = column->BlobProperties();
                if (p != nullptr && p->OnButtonClick) {
                    auto handler = p->OnButtonClick;  // the handler may replace the columns
                    // The copied handler gets the column and 0 as its arguments; it runs through
                    // GuardedCall, like the other user handlers in this file.
                    GuardedCall([&] { handler(column, 0); });
                }
            });
            return editor;
        }
        // An unbound column has no field to write, so it gets no editor.
        if (!view_.model_.FieldOfColumn(index.column())) return nullptr;
        // Starting to edit edits the record (and may lock it); if that fails there is no editor.
        bool started = false;
        // `started` is set only after BeginEdit returns, so if MoveTo or Edit throws it stays
        // false and no editor is made.
        GuardedCall([&] {
            view_.model_.BeginEdit(index.row());
            started = true;
        });
        if (!started) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A BLOB editor shows the model's current text through Refresh; the base class would write
        // into the editor's user property instead.
        if (auto* blob = dynamic_cast<BlobCellEditor*>(editor)) return blob->Refresh();
        QStyledItemDelegate::setEditorData(editor, index);
        // Comparing the persistent index with the cell still matches when the row has moved since
        // the refused write.
        if (retyped_.isValid() && QModelIndex(retyped_) == index) {
            // The editor reopened after its text was refused: the user mends what they typed.
            SetEditorText(editor, retypedText_);
            // Cleared after one use, so a later edit of the same cell starts from the model's
            // value.
            retyped_ = QPersistentModelIndex();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // A BLOB editor writes nothing; its cell changes through the button, drop or view
        // handlers.
        if (dynamic_cast<BlobCellEditor*>(editor) != nullptr) return;
        // The model is written here rather than through Qt's own setModelData, so that a refused
        // text raises through this program's frames only.
        const QVariant text = editor->property(UserProperty(editor));
        bool stored = false;
        GuardedCall([&] {
            model->setData(index, text, Qt::EditRole);
            stored = true;
        });
        // setData returning false (the text the cell already showed) still counts as stored; only
        // an exception leads to the retype path below.
        if (stored) return;
        retyped_ = index;
        retypedText_ = EditorText(editor);
        // The reopen waits for the event loop, because the view is still closing this editor; it
        // is skipped if the cell is gone or another editor has opened in the meantime.
        QTimer::singleShot(0, &view_, [this, cell = QPersistentModelIndex(index)] {
            if (!cell.isValid() || view_.state() == QAbstractItemView::EditingState) return;
            view_.setCurrentIndex(cell);
            view_.edit(cell);
        });
    }

protected:
    // Ctrl+0 in an editor closes it with NoHint, so the typed text is neither committed nor
    // reverted through the model, and the cell is then set to NULL.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor != nullptr && event->type() == QEvent::KeyPress &&
            TcxGridDBTableView::IsSetNullKey(*static_cast<QKeyEvent*>(event))) {
            // The editor's text is dropped: the cell becomes NULL.
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            view_.SetFocusedCellNull();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    static QByteArray UserProperty(const QWidget* editor) {
        return editor->metaObject()->userProperty().name();
    }
    static QString EditorText(const QWidget* editor) {
        return editor->property(UserProperty(editor)).toString();
    }
    static void SetEditorText(QWidget* editor, const QString& text) {
        editor->setProperty(UserProperty(editor), text);
    }

    // The delegate's parent is the view (see the constructor), so this reference lasts as long as
    // the delegate does.
    TcxGridDBTableView& view_;
    mutable QPersistentModelIndex retyped_;
    mutable QString retypedText_;
};

// ---------------------------------------------------------------------------------------------
// Columns

void TcxGridItemDataBinding::SetFieldName(const std::string& name) {
    // Setting the same name again does nothing, so the model's columns are not rebuilt and it is
    // not reset.
    if (name == fieldName_) return;
    fieldName_ = name;
    column_.Changed();
}

TcxGridDBColumn::TcxGridDBColumn(TComponent* AOwner) : TComponent(AOwner) {}

// A column deleted by its owner takes itself out of its view, which then rebinds the model's
// columns.
TcxGridDBColumn::~TcxGridDBColumn() {
    if (view_ != nullptr) view_->RemoveColumn(this);
}

void TcxGridDBColumn::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    Changed();
}

// The position in the view's list is also the model column, since ApplyLayout passes the field
// names in that order; without a view the result is -1.
int TcxGridDBColumn::Index() const {
    if (view_ == nullptr) return -1;
    const auto& cols = view_->columns_;
    return static_cast<int>(std::find(cols.begin(), cols.end(), this) - cols.begin());
}

void TcxGridDBColumn::Changed() {
    if (view_ != nullptr) view_->ColumnsChanged();
}

// ---------------------------------------------------------------------------------------------
// Table view

TcxGridDBTableView::TcxGridDBTableView(TComponent* AOwner) : TComponent(AOwner) {
    // The model is a member of the view, so it lives exactly as long as the view.
    setModel(&model_);
    setItemDelegate(new GridCellDelegate(*this));  // owned by the view
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // AnyKeyPressed lets typing start an edit; the delegate still makes no editor when
    // OptionsData.Editing is off.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Errors from fetches made while painting or scrolling are shown later through ShowLater
    // rather than at once.
    model_.ErrorSink = [this](std::exception_ptr e) { ShowLater(std::move(e)); };
    // Each model reset applies every column's Visible flag to the header again.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { HideColumns(); });
    connect(&model_, &DataSetModel::currentRecordMoved, this, [this] { FollowDataSet(); });
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);

    header_ = new GridHeader(this);
    setHorizontalHeader(header_);
    header_->OnFiltersChanged = [this] { ApplyFilters(); };
    // Esc in a filter box stops a count under way and goes back to the rows.
    header_->OnEscape = [this] {
        countLine_->Stop();
        setFocus();
    };
    // Shift+click adds the column to the sort order or steps it within the order; a plain click
    // replaces the whole order.
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
        SortByColumn(section, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    // Calling start again restarts the timer, so several Recount calls within 200 ms lead to a
    // single StartCounts.
    countLater_.setSingleShot(true);
    countLater_.setInterval(200);
    connect(&countLater_, &QTimer::timeout, this, [this] { StartCounts(); });
    countLine_ = new GridCountLine;
    countLine_->OnClearFilters = [this] { ClearFilters(); };
    findBar_ = new GridFindBar;
    findBar_->hide();
    findBar_->OnFind = [this](bool forward) { FindNext(forward); };
    findBar_->OnClose = [this] {
        findBar_->hide();
        setFocus();
    };
    // The model emits activeChanged before it resets, so FollowHeader on the following reset finds
    // countedFor_ null and counts the data set again.
    connect(&model_, &DataSetModel::activeChanged, this, [this] { countedFor_ = nullptr; });
    // Reading held back during an apply, a new view or a run goes on where it stopped: the gap
    // that shows, and the rows after the last one when the view stands at the end.
    connect(&model_, &DataSetModel::readingResumed, this, [this] {
        QueueGapRead();
        QTimer::singleShot(0, this, [this] {
            const QScrollBar* bar = verticalScrollBar();
            // The check waits for the event loop so that the scroll range takes in the rows
            // already shown; a view at the bottom then asks for the next batch, as scrolling down
            // would.
            if (bar->value() == bar->maximum() && model_.canFetchMore({})) model_.fetchMore({});
        });
    });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { FollowHeader(); });
    // A reset renumbers every row, so all spans are rebuilt, and clearing gapReadFailed_ lets the
    // new rows read gaps again.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        gapReadFailed_ = false;
        clearSpans();
        SpanGaps(0, model_.rowCount() - 1);
        QueueGapRead();
    });
    // Inserted rows may contain gaps, which are spanned like those found on a reset.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        SpanGaps(first, last);
        QueueGapRead();
    });
    // The scroll direction is kept so that a gap reached while scrolling up is read from below,
    // leaving the rows under it in place.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        scrolledUp_ = value < lastScroll_;
        lastScroll_ = value;
        QueueGapRead();
    });
}

// At most one ReadShownGap waits in the event loop at a time; after a failed read, gaps are not
// read again until the next reset.
void TcxGridDBTableView::QueueGapRead() {
    TDataSet* ds = model_.DataSet();
    const bool gaps = ds != nullptr && ds->Active() && ds->NextGap(0) >= 0;
    // The row header's width is set whether or not a read gets queued.
    FitRowNumbers(gaps);
    if (gapReadQueued_ || gapReadFailed_ || !gaps) return;
    gapReadQueued_ = true;
    QTimer::singleShot(0, this, [this] { ReadShownGap(); });
}

// Reads the first gap at or below the top shown row, if that gap is on screen.
void TcxGridDBTableView::ReadShownGap() {
    gapReadQueued_ = false;
    TDataSet* ds = model_.DataSet();
    // While reading is held back the gap waits; it is queued again when reading resumes.
    if (gapReadFailed_ || ds == nullptr || !ds->Active() || ds->ReadingHeld() || !isVisible() ||
        state() == EditingState)
        return;
    // rowAt(0) gives the top shown row, or -1 when the view has no rows.
    const int top = rowAt(0);
    if (top < 0) return;
    int bottom = rowAt(viewport()->height() - 1);
    // When the rows end before the viewport does, rowAt gives -1 and the last row counts as the
    // bottom.
    if (bottom < 0) bottom = model_.rowCount() - 1;
    const int gap = ds->NextGap(top);
    if (gap < 0 || gap > bottom) return;
    // keepRowUnderGap_ holds over from the last read when that read left a gap just above the kept
    // row, so the next read again grows upward.
    const bool fromBelow = scrolledUp_ || keepRowUnderGap_;
    keepRowUnderGap_ = false;
    // Example: top shown row 10 and gap at 14 give above = 5, the rows 10 to 14 shown over row 15.
    const int above = gap + 1 - top;  // rows shown above the one under the gap
    const bool onGap = currentIndex().isValid() && currentIndex().row() == gap;
    const int column = std::max(columnAt(0), 0);
    int read = 0;
    try {
        // From below, a step of kGapStepFromBelow rows is read; from above, a whole fetch batch of
        // 256.
        read = ds->ReadGap(gap, fromBelow ? kGapStepFromBelow : DataSetModel::kFetchBatch);
    } catch (...) {
        gapReadFailed_ = true;
        ShowLater(std::current_exception());
        return;
    }
    FitRowNumbers(ds->NextGap(0) >= 0);
    if (!fromBelow) return;
    // The row under the gap stays where it was shown, under the gap or, once it is read, under its
    // last rows; a current record on the gap moves to the row just above it.
    const int under = gap + read + (ds->IsGap(gap + read) ? 1 : 0);
    updateGeometries();  // the scroll range takes in the new rows now, not when the view is laid out
    if (onGap) setCurrentIndex(model_.index(under - 1, std::max(currentIndex().column(), 0)));
    scrollTo(model_.index(std::max(under - above, 0), column), PositionAtTop);
    // A gap still just above the kept row makes the next read come from below as well.
    keepRowUnderGap_ = ds->IsGap(under - 1);
}

// A gap row becomes a single cell across all columns, so GapText in column 0 shows in full; with
// fewer than two columns nothing is joined.
void TcxGridDBTableView::SpanGaps(int first, int last) {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active() || model_.columnCount() < 2) return;
    for (int gap = ds->NextGap(first); gap >= 0 && gap <= last; gap = ds->NextGap(gap + 1))
        setSpan(gap, 0, 1, model_.columnCount());
}

// While gaps exist, the row header keeps at least the width of a seven-digit number with its
// change mark plus the header margins; without gaps the minimum is 0.
void TcxGridDBTableView::FitRowNumbers(bool gaps) {
    QHeaderView* numbers = verticalHeader();
    const int width = gaps ? numbers->fontMetrics().horizontalAdvance(QStringLiteral("9999999＋")) +
                                 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, numbers)
                           : 0;
    // An unchanged width skips the relayout.
    if (numbers->minimumWidth() == width) return;
    numbers->setMinimumWidth(width);
    updateGeometries();
}

void TcxGridDBTableView::FollowHeader() {
    TDataSet* ds = model_.DataSet();
    const bool active = ds != nullptr && ds->Active();
    // Each filter box gets a hint text chosen by its field's type; an unbound column gets none,
    // and a closed data set gets no boxes at all.
    header_->SetFilterColumns(active ? model_.columnCount() : 0, [this](int column) {
        const TField* f = model_.FieldOfColumn(column);
        if (f == nullptr) return QString();
        if (f->DataType() == ftBlob) return QStringLiteral(">10MB / NULL");
        if (f->IsBlob()) return QStringLiteral("含む文字 / >10KB");
        switch (f->DataType()) {
        case ftInteger:
        case ftFloat:
        case ftBCD: return QStringLiteral(">=100 / =5 / NULL");
        case ftDate:
        case ftDateTime: return QStringLiteral(">=2024/01/01");
        default: return QStringLiteral("含む文字 / =完全一致");
        }
    });
    // A data set opened anew (another table) is counted anew, with its filters gone.
    if (!active) {
        countedFor_ = nullptr;
        countLine_->Reset();
        header_->ClearFilters();
        return;
    }
    // A data set other than the one last counted is treated as new: earlier filters are dropped
    // and its total is counted.
    if (countedFor_ != ds) {
        countedFor_ = ds;
        header_->ClearFilters();
        Recount(true);
    }
}

// countTotal_ stays set until StartCounts uses it, so a filter-only Recount made within the 200 ms
// still counts the total asked for earlier.
void TcxGridDBTableView::Recount(bool newRows) {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active()) {
        countLater_.stop();
        return countLine_->Reset();
    }
    countTotal_ = countTotal_ || newRows;
    // The count line is told at once what is coming; the counts themselves start when countLater_
    // fires.
    countLine_->Expect(newRows, !ds->View().filters.empty(), ds->HiddenChanges());
    countLater_.start();
}

void TcxGridDBTableView::StartCounts() {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active()) return countLine_->Reset();
    const bool filtering = !ds->View().filters.empty();
    // Each counter stays null when it was not asked for or when StartCount threw.
    std::unique_ptr<data::RowCounter> total, filtered;
    try {
        if (countTotal_) total = ds->StartCount(false);
        if (filtering) filtered = ds->StartCount(true);
    } catch (const Exception&) {
        // Without a count the line shows "?"; the rows themselves are there.
    }
    // Cleared even when a count could not start, so the total is asked for again only with new
    // rows.
    countTotal_ = false;
    countLine_->Count(std::move(total), std::move(filtered), filtering, ds->HiddenChanges());
}

void TcxGridDBTableView::ChangeView(data::RowView view) {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active()) return;
    // What is typed in a cell editor belongs to the record, as when the user leaves the row.
    if (QWidget* editor = QApplication::focusWidget(); state() == EditingState && editor != nullptr && isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // A changed sort order gets the sorting message; anything else, such as a filter change, gets
    // the filtering one.
    const QString what = view.order != ds->View().order ? QStringLiteral("並べ替えています…（Esc で中止）")
                                                        : QStringLiteral("絞り込んでいます…（Esc で中止）");
    bool changed = false;
    GuardedCall([&] {
        // The data set passes its connection and the work to run; WaitForRead runs that work with
        // `what` shown in the count line.
        ds->SetView(std::move(view), [&](data::Connection& connection, const std::function<void()>& work) {
            WaitForRead(*this, *countLine_, what, quietWait_, connection, work);
        });
        changed = true;
    });
    // If SetView throws, the current row and the counts are left as they were.
    if (!changed) return;
    // After the change, the data set's current record becomes the view's current row, in the
    // column that was current before.
    if (ds->RecordCount() > 0) setCurrentIndex(model_.index(ds->CurrentRow(), column));
    Recount(false);
}

// Example: a plain click on a column sorted ascending leaves only that column, descending; a
// Shift+click on a descending key takes it out and keeps the other keys.
void TcxGridDBTableView::SortByColumn(int column, bool add) {
    TDataSet* ds = model_.DataSet();
    const TField* field = model_.FieldOfColumn(column);
    if (ds == nullptr || !ds->Active() || field == nullptr) return;
    data::RowView view = ds->View();
    auto& order = view.order;
    const auto f = static_cast<std::size_t>(field->Index());
    auto at = std::find_if(order.begin(), order.end(), [f](const data::SortKey& k) { return k.column == f; });
    // Ascending, descending, then out of the order.
    std::optional<data::SortKey> next;
    if (at == order.end()) next = data::SortKey{f, false};
    else if (!at->descending) next = data::SortKey{f, true};
    if (!add) {
        order.clear();
        if (next) order.push_back(*next);
    } else if (at == order.end()) {
        // Here `next` is always set, since a column not yet in the order gets an ascending key.
        order.push_back(*next);
    } else if (next) {
        *at = *next;
    } else {
        order.erase(at);
    }
    view.after.reset();
    ChangeView(std::move(view));
}

void TcxGridDBTableView::SetFilterRowVisible(bool visible) {
    header_->SetFilterRowVisible(visible);
    if (visible) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        if (QLineEdit* edit = header_->FilterEdit(column)) edit->setFocus();
    } else {
        setFocus();
    }
}

// Every box's error is cleared first; a box that does not parse is marked, the first error goes to
// the count line, and with any error the view is left unchanged.
void TcxGridDBTableView::ApplyFilters() {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active()) return;
    std::vector<data::ColumnFilter> filters;
    QString firstError;
    for (int c = 0; c < header_->FilterColumnCount(); ++c) {
        const QString text = header_->FilterText(c);
        const TField* field = model_.FieldOfColumn(c);
        header_->SetFilterError(c, {});
        // An empty box, or a box over an unbound column, adds no filter.
        if (text.isEmpty() || field == nullptr) continue;
        try {
            filters.push_back(data::ParseFilter(*field, QStringToAnsi(text)));
        } catch (const Exception& e) {
            const QString why = AnsiToQString(e.Message());
            header_->SetFilterError(c, why);
            if (firstError.isEmpty()) firstError = why;
        }
    }
    if (!firstError.isEmpty()) return countLine_->ShowError(firstError);
    data::RowView view = ds->View();
    view.filters = std::move(filters);
    ChangeView(std::move(view));
}

void TcxGridDBTableView::ClearFilters() {
    header_->ClearFilters();
    TDataSet* ds = model_.DataSet();
    // With no filters in force nothing is read again; ShowError({}) only clears a message that is
    // shown.
    if (ds == nullptr || !ds->Active() || ds->View().filters.empty()) return countLine_->ShowError({});
    data::RowView view = ds->View();
    view.filters.clear();
    ChangeView(std::move(view));
}

void TcxGridDBTableView::ShowFindBar() {
    findBar_->show();
    findBar_->Edit()->setFocus();
    findBar_->Edit()->selectAll();
}

// Only visible, bound columns are searched. With no current row, a forward search starts from -1
// and a backward one from the record count, so that every row is covered.
bool TcxGridDBTableView::FindNext(bool forward) {
    TDataSet* ds = model_.DataSet();
    const QString text = findBar_->Text();
    if (ds == nullptr || !ds->Active() || text.isEmpty()) return false;
    std::vector<int> fields;
    for (int c = 0; c < model_.columnCount(); ++c)
        if (const TField* f = model_.FieldOfColumn(c); f != nullptr && !isColumnHidden(c)) fields.push_back(f->Index());
    const int from = currentIndex().isValid() ? currentIndex().row() : (forward ? -1 : ds->RecordCount());
    int found = -1;
    // If FindRecord throws, found stays -1 and shows as not found.
    GuardedCall([&] { found = ds->FindRecord(QStringToAnsi(text), fields, from, forward); });
    findBar_->SetNotFound(found < 0);
    if (found < 0) return false;
    setCurrentIndex(model_.index(found, currentIndex().isValid() ? currentIndex().column() : 0));
    // A match beyond rows not read yet shows at the top, with the rows after it.
    scrollTo(currentIndex(), ds->IsGap(found - 1) ? PositionAtTop : EnsureVisible);
    return true;
}

// A drop counts here only as exactly one local file, onto a cell of a BLOB column, with OnFileDrop
// set; the cell is reported through `cell`.
QString TcxGridDBTableView::DroppedFile(const QMimeData* mime, const QPoint& pos,
                                        QModelIndex* cell) const {
    if (mime == nullptr || !mime->hasUrls() || mime->urls().size() != 1 || !OnFileDrop) return {};
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile()) return {};
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() >= ColumnCount() ||
        Columns(index.column())->BlobProperties() == nullptr) {
        return {};
    }
    if (cell != nullptr) *cell = index;
    return url.toLocalFile();
}

// Collects the local files among the URLs; other URLs are skipped.
QStringList TcxGridDBTableView::DroppedFiles(const QMimeData* mime) const {
    if (mime == nullptr || !mime->hasUrls() || !OnFilesDrop) return {};
    const QList<QUrl> urls = mime->urls();
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) files << url.toLocalFile();
    }
    // One file onto a BLOB cell is that cell's load; several files, or a folder, are many.
    if (files.size() == 1 && !QFileInfo(files.front()).isDir()) return {};
    return files;
}

// Any drag with URLs is accepted on entry; whether it may drop depends on the position, so
// dragMoveEvent decides.
void TcxGridDBTableView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TcxGridDBTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFile(event->mimeData(), event->position().toPoint(), nullptr).isEmpty() ||
        !DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// A drop of many files, or of one folder, goes to OnFilesDrop even over a BLOB cell. Example: a
// folder dropped on a BLOB cell gives a path from DroppedFile too, but DroppedFiles returns it
// first.
void TcxGridDBTableView::dropEvent(QDropEvent* event) {
    QModelIndex cell;
    const QString file = DroppedFile(event->mimeData(), event->position().toPoint(), &cell);
    if (const QStringList files = DroppedFiles(event->mimeData()); !files.isEmpty()) {
        event->acceptProposedAction();
        auto handler = OnFilesDrop;  // the handler may replace the columns
        GuardedCall([&] { handler(files); });
        return;
    }
    if (file.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The cell was checked by DroppedFile, so its column is a BLOB column.
    GuardedCall([&] { OnFileDrop(Columns(cell.column()), cell.row(), file); });
}

TcxGridDBTableView::~TcxGridDBTableView() {
    // The model's last resets reach a view that is going: nothing of it follows them.
    disconnect(&model_, nullptr, this, nullptr);
    // Both widgets are created without a parent and may sit in the grid's layout, so the view
    // deletes them itself.
    delete countLine_.data();
    delete findBar_.data();
    // The columns belong to the view's owner and may outlive the view; without a view pointer
    // their destructors no longer call RemoveColumn.
    for (TcxGridDBColumn* c : columns_) c->view_ = nullptr;
    // The data source is detached after the disconnect above, so the resets it causes reach none
    // of this view's slots.
    model_.SetDataSource(nullptr);
}

void TcxGridDBTableView::SetDataSource(TDataSource* source) {
    model_.SetDataSource(source);
    // The columns are bound again against the new source's fields.
    ApplyLayout();
}

// Calls nest; column changes made in between are applied once, when the outermost EndUpdate is
// reached.
void TcxGridDBTableView::BeginUpdate() { ++updateCount_; }

void TcxGridDBTableView::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored.
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0 && layoutPending_) ApplyLayout();
}

TcxGridDBColumn* TcxGridDBTableView::CreateColumn() {
    // The column belongs to the view's owner if there is one, otherwise to the view.
    TComponent* owner = Owner() != nullptr ? Owner() : this;
    auto* column = new TcxGridDBColumn(owner);  // owned by the view's owner
    AddColumn(column);
    return column;
}

TcxGridDBColumn* TcxGridDBTableView::ColumnAt(int index) const {
    if (index < 0 || index >= ColumnCount()) return nullptr;
    return columns_[static_cast<size_t>(index)];
}

void TcxGridDBTableView::AddColumn(TcxGridDBColumn* column) {
    column->view_ = this;
    columns_.push_back(column);
    ColumnsChanged();
}

void TcxGridDBTableView::RemoveColumn(TcxGridDBColumn* column) {
    // Every entry of the column is removed, not just the first.
    columns_.erase(std::remove(columns_.begin(), columns_.end(), column), columns_.end());
    column->view_ = nullptr;
    ColumnsChanged();
}

void TcxGridDBTableView::ColumnsChanged() {
    if (updateCount_ > 0) {
        layoutPending_ = true;
        return;
    }
    ApplyLayout();
}

// Names go in column order, so model column i is view column i; SetColumns resets the model, and
// that reset hides columns, rebuilds spans and refreshes the header.
void TcxGridDBTableView::ApplyLayout() {
    layoutPending_ = false;
    std::vector<std::string> names;
    names.reserve(columns_.size());
    for (TcxGridDBColumn* c : columns_) names.push_back(c->DataBinding.FieldName());
    model_.SetColumns(std::move(names));
}

void TcxGridDBTableView::HideColumns() {
    for (int i = 0; i < ColumnCount(); ++i) setColumnHidden(i, !columns_[static_cast<size_t>(i)]->Visible());
}

TcxGridDBColumn* TcxGridDBTableView::FocusedColumn() const {
    return ColumnAt(currentIndex().isValid() ? currentIndex().column() : -1);
}

// The row is the view's current row, else the data set's current record; with neither, only the
// current index is cleared.
void TcxGridDBTableView::SetFocusedColumn(TcxGridDBColumn* column) {
    const int c = column != nullptr ? column->Index() : -1;
    if (c < 0) return;
    if (currentIndex().column() == c) return;
    TDataSet* ds = model_.DataSet();
    int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row < 0 && ds != nullptr && ds->Active()) row = ds->CurrentRow();
    if (row < 0) {
        // No record: the column is remembered as the header's current section only.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    setCurrentIndex(model_.index(row, c));
}

// A change of row makes it the data set's current record, which posts the record that was left.
void TcxGridDBTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!current.isValid()) return;
    if (current.row() != previous.row()) {
        bool moved = false;
        GuardedCall([&] {
            model_.MoveTo(current.row());
            moved = true;
        });
        if (!moved) {
            // The record that was left could not be posted: stay on it.
            QTimer::singleShot(0, this, [this] { FollowDataSet(); });
            return;
        }
    }
    TcxGridDBColumn* column = ColumnAt(current.column());
    if (column != nullptr && column->BlobProperties() != nullptr) {
        // A BLOB cell shows its button as soon as it is focused.
        QTimer::singleShot(0, this, [this, current = QPersistentModelIndex(current)] {
            if (current.isValid() && currentIndex() == current && state() != EditingState) {
                edit(current);
            }
        });
    }
}

void TcxGridDBTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles) {
    QTableView::dataChanged(topLeft, bottomRight, roles);
    // The view refreshes an open editor only when its one cell changed; a record changes as a
    // whole (a loaded file posts the record), and the BLOB cell's editor stays open on it.
    const QItemSelectionRange changed(topLeft, bottomRight);
    // The BLOB editors are direct children of the viewport; each one whose cell lies in the
    // changed range shows its new text.
    for (QWidget* child :
         viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* editor = dynamic_cast<BlobCellEditor*>(child);
        if (editor != nullptr && editor->Cell().isValid() && changed.contains(editor->Cell()))
            editor->Refresh();
    }
}

// Looks at columns in their shown order. Example: shown columns [BLOB, Name] first take the BLOB
// cell as a fallback, then Name replaces it and the loop stops.
void TcxGridDBTableView::FocusFirstEditableCell() {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active()) return;
    const int row = ds->CurrentRow();
    if (row >= 0 && row < model_.rowCount()) {
        // A BLOB cell takes a file, not keys: it is chosen only when there is nothing else.
        QModelIndex chosen;
        for (int visual = 0; visual < header_->count(); ++visual) {
            const int c = header_->logicalIndex(visual);
            const QModelIndex cell = model_.index(row, c);
            if (isColumnHidden(c) || !(model_.flags(cell) & Qt::ItemIsEditable)) continue;
            const TcxGridDBColumn* column = ColumnAt(c);
            if (column != nullptr && column->BlobProperties() == nullptr) {
                chosen = cell;
                break;
            }
            if (!chosen.isValid()) chosen = cell;
        }
        if (chosen.isValid()) setCurrentIndex(chosen);
    }
    // Focus goes to the view even when no cell could be chosen.
    setFocus(Qt::OtherFocusReason);
}

void TcxGridDBTableView::FollowDataSet() {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active()) return;
    const int row = ds->CurrentRow();
    if (row < 0 || row >= model_.rowCount()) return;
    if (currentIndex().row() == row) return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_.index(row, std::max(column, 0)));
}

QString TcxGridDBTableView::ViewContentCaption() { return QStringLiteral("内容を表示(&V)"); }

TcxGridDBColumn* TcxGridDBTableView::ViewableColumn(const QModelIndex& index) const {
    TcxGridDBColumn* column = index.isValid() ? ColumnAt(index.column()) : nullptr;
    // Only a BLOB column whose view has OnViewContent set can show its content.
    if (column == nullptr || column->BlobProperties() == nullptr || !OnViewContent) return nullptr;
    return column;
}

bool TcxGridDBTableView::ViewContent(const QModelIndex& index) {
    TcxGridDBColumn* column = ViewableColumn(index);
    if (column == nullptr) return false;
    auto handler = OnViewContent;  // the handler may replace the columns
    GuardedCall([&] { handler(column, index.row()); });
    return true;
}

// An invalid index gives no menu; a viewable BLOB cell gets its view item first, then the filter,
// find, clear and user items.
std::unique_ptr<QMenu> TcxGridDBTableView::CellMenu(const QModelIndex& index) {
    const bool viewable = ViewableColumn(index) != nullptr;
    if (!index.isValid()) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    if (viewable) {
        const QPersistentModelIndex cell(index);
        // The action captures a persistent index, since the menu may outlive changes to the rows.
        connect(menu->addAction(ViewContentCaption()), &QAction::triggered, this,
                [this, cell] { ViewContent(cell); });
        menu->addSeparator();
    }
    // Sorting, filtering and finding, with the keys that do the same.
    QAction* filterRow = menu->addAction(QStringLiteral("絞り込み行(&F)\tCtrl+Shift+F"));
    filterRow->setCheckable(true);
    filterRow->setChecked(FilterRowVisible());
    connect(filterRow, &QAction::triggered, this, [this](bool on) { SetFilterRowVisible(on); });
    connect(menu->addAction(QStringLiteral("検索(&N)...\tCtrl+F")), &QAction::triggered, this, [this] { ShowFindBar(); });
    if (TDataSet* ds = model_.DataSet(); ds != nullptr && ds->Active()) {
        if (!ds->View().filters.empty())
            connect(menu->addAction(QStringLiteral("絞り込みを解除(&C)")), &QAction::triggered, this, [this] { ClearFilters(); });
        if (!ds->View().order.empty())
            connect(menu->addAction(QStringLiteral("並べ替えを解除(&O)")), &QAction::triggered, this, [this, ds] {
                data::RowView view = ds->View();
                view.order.clear();
                ChangeView(std::move(view));
            });
    }
    if (OnCellMenu) {
        menu->addSeparator();
        OnCellMenu(*menu);
    }
    if (menu->isEmpty()) return nullptr;
    return menu;
}

// The rows come back sorted and without repeats; with nothing selected, the current row counts
// alone.
std::vector<int> TcxGridDBTableView::SelectedRecords() const {
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.insert(index.row());
    if (rows.empty() && currentIndex().isValid()) rows.insert(currentIndex().row());
    return {rows.begin(), rows.end()};
}

// A row counts once any of its cells is selected.
bool TcxGridDBTableView::AllRecordsSelected() const {
    const int count = model_.rowCount();
    if (count == 0) return false;
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.insert(index.row());
    return static_cast<int>(rows.size()) == count;
}

void TcxGridDBTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A left double-click on a viewable BLOB cell shows its content instead of starting an edit.
    if (event->button() == Qt::LeftButton && ViewContent(indexAt(event->position().toPoint()))) {
        return event->accept();
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TcxGridDBTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // With no menu the event goes on to QTableView.
    if (auto menu = CellMenu(index)) {
        // A click inside the selection keeps it: the menu's commands work on the selected rows.
        if (selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else
            setCurrentIndex(index);
        menu->exec(event->globalPos());
        return event->accept();
    }
    QTableView::contextMenuEvent(event);
}

QString TcxGridDBTableView::DeleteQuestion() { return QStringLiteral("レコードを削除しますか？"); }

void TcxGridDBTableView::DeleteFocusedRecord() {
    TDataSet* ds = model_.DataSet();
    if (!OptionsData.Deleting || ds == nullptr || !ds->Active() || ds->RecordCount() == 0) return;
    // The current row becomes the data set's record first, so the delete hits the row the user
    // sees.
    if (currentIndex().isValid()) model_.MoveTo(currentIndex().row());
    if (OptionsData.DeletingConfirmation) {
        QMessageBox box(QMessageBox::Question, Application().Title(), DeleteQuestion(),
                        QMessageBox::Yes | QMessageBox::No, window());
        box.setObjectName("DeleteQuestion");
        // No is the default button, so Enter alone does not delete.
        box.setDefaultButton(QMessageBox::No);
        if (ExecModal(box) != QMessageBox::Yes) return;
    }
    ds->Delete();
}

// Ctrl+0 counts from the main keys or the keypad; with Shift or Alt also held it does not.
bool TcxGridDBTableView::IsSetNullKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_0 &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

void TcxGridDBTableView::SetFocusedCellNull() {
    if (!OptionsData.Editing) return;
    GuardedCall([this] { model_.SetNull(currentIndex()); });
}

bool TcxGridDBTableView::CancelRecord() {
    TDataSet* ds = model_.DataSet();
    if (ds == nullptr || !ds->Active() || (ds->State() != dsEdit && ds->State() != dsInsert)) {
        return false;
    }
    // A record opened for editing but left unchanged has nothing to take back: it returns to
    // browsing and the key goes on to the window.
    const bool something = ds->State() == dsInsert || ds->Modified();
    GuardedCall([ds] { ds->Cancel(); });
    return something;
}

// RevertModelCache is the hint the view gives when Esc closes an editor; an edit begun by
// createEditor and left unchanged is then cancelled, so the record goes back to browsing.
void TcxGridDBTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // An editor taken back with Esc leaves no untouched edit behind.
    TDataSet* ds = model_.DataSet();
    if (hint == QAbstractItemDelegate::RevertModelCache && ds != nullptr && ds->State() == dsEdit &&
        !ds->Modified()) {
        GuardedCall([ds] { ds->Cancel(); });
    }
}

// The NULL, filter-row, find and F3 keys are checked before the editing state; the keys below only
// act when no editor is open.
void TcxGridDBTableView::keyPressEvent(QKeyEvent* event) {
    if (IsSetNullKey(*event)) {
        SetFocusedCellNull();
        return event->accept();
    }
    {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (event->key() == Qt::Key_F && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            SetFilterRowVisible(!FilterRowVisible());
            return event->accept();
        }
        if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) {
            ShowFindBar();
            return event->accept();
        }
        // F3 searches forward and Shift+F3 backward; with nothing typed yet, both open the find
        // bar.
        if (event->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            if (findBar_->Text().isEmpty()) ShowFindBar();
            else FindNext(mods == Qt::NoModifier);
            return event->accept();
        }
    }
    if (state() != EditingState) {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        TDataSet* ds = model_.DataSet();
        if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            // Esc takes back the record being edited; with nothing to take back it is the
            // window's (its cancel button).
            if (CancelRecord()) return event->accept();
            return event->ignore();
        }
        // Insert is consumed even when appending is not allowed.
        if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
            if (OptionsData.Inserting && ds != nullptr && ds->Active()) {
                GuardedCall([ds] { ds->Append(); });
            }
            return event->accept();
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            mods == Qt::ControlModifier && ViewContent(currentIndex())) {
            return event->accept();
        }
        // Delete and Ctrl+Delete both delete the focused record, after a question if
        // DeletingConfirmation is set.
        if (event->key() == Qt::Key_Delete &&
            (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
            GuardedCall([this] { DeleteFocusedRecord(); });
            return event->accept();
        }
    }
    QTableView::keyPressEvent(event);
}

// The error is shown from the event loop, not from inside the fetch or read where it arose; errors
// arriving while one is still waiting are dropped.
void TcxGridDBTableView::ShowLater(std::exception_ptr error) {
    if (errorPending_) return;  // one box at a time for errors of the same burst
    errorPending_ = true;
    QTimer::singleShot(0, this, [this, error = std::move(error)] {
        errorPending_ = false;
        Application().HandleException(error);
    });
}

// ---------------------------------------------------------------------------------------------
// Grid and level

TcxGrid::TcxGrid(TComponent* AOwner, QWidget* parent) : QWidget(parent), TComponent(AOwner) {
    auto* layout = new QVBoxLayout(this);  // owned by the grid
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TcxGrid::~TcxGrid() = default;

void TcxGrid::ShowView(TcxGridDBTableView* view) {
    // Every direct child view leaves the layout along with its count line and find bar, and all
    // are hidden.
    for (TcxGridDBTableView* w : findChildren<TcxGridDBTableView*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QWidget* part : {static_cast<QWidget*>(&w->CountLine()), static_cast<QWidget*>(w), static_cast<QWidget*>(&w->FindBar())}) {
            layout()->removeWidget(part);
            part->hide();
        }
    }
    if (view == nullptr) return;
    // The grid's widget tree now holds the view, with its count line above and find bar below.
    layout()->addWidget(&view->CountLine());
    static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
    // The find bar joins the layout hidden; it shows when finding starts.
    layout()->addWidget(&view->FindBar());
    view->CountLine().show();
    view->show();
}

TcxGridLevel::TcxGridLevel(TComponent* AOwner, TcxGrid* grid) : TComponent(AOwner), grid_(grid) {}

// Passing nullptr only removes the view that is shown.
void TcxGridLevel::SetGridView(TcxGridDBTableView* view) {
    view_ = view;
    if (grid_ != nullptr) grid_->ShowView(view);
}
