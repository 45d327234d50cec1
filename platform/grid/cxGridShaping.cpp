/*
 * Shapes what surrounds the grid. The header keeps a strip under its sections for one filter box
 * per column. The count line polls row counters and shows the counts. The find bar turns Enter, F3
 * and Esc into callbacks. WaitForRead runs work as a stoppable call; when the call outlasts a
 * quiet wait, it shows a busy text and runs a nested event loop while input is filtered. The
 * header reports filter edits through OnFiltersChanged, either after a pause or at once on Enter,
 * and moves its boxes whenever sections resize, move or scroll. The count line is set up by Reset,
 * Expect or Count; Poll moves finished counter results into the stored counts, and Show draws
 * whatever is current.
 */
#include "platform/grid/cxGridShaping.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "platform/data/drivers/RowCounter.h"
#include "platform/data/drivers/StoppableCall.h"
#include "platform/vcl/AnsiStrings.h"

// ---------------------------------------------------------------------------------------------
// Header with the filter row

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName("GridHeader");
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(true);
    // The pause is single-shot and each edit restarts it, so OnFiltersChanged runs once, 600 ms
    // after the last keystroke, instead of on every key.
    pause_.setSingleShot(true);
    pause_.setInterval(600);
    connect(&pause_, &QTimer::timeout, this, [this] {
        if (OnFiltersChanged) OnFiltersChanged();
    });
    connect(this, &QHeaderView::sectionResized, this, [this] { PlaceFilters(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { PlaceFilters(); });
}

QSize GridHeader::sizeHint() const {
    // The filter strip's height is added under the sections so the view leaves room for it;
    // paintSection draws the sections only in the part above the strip.
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + filterHeight_);
    return size;
}

void GridHeader::SetFilterRowVisible(bool visible) {
    // Example: a font 16 px high gives a 28 px strip; hiding gives 0. An unchanged height returns
    // early, so repeated calls cause no relayout.
    const int height = visible ? fontMetrics().height() + 12 : 0;
    if (height == filterHeight_) return;
    filterHeight_ = height;
    updateGeometry();
    // The view lays out its viewport from the header's size.
    if (auto* view = qobject_cast<QAbstractItemView*>(parentWidget())) QMetaObject::invokeMethod(view, "updateGeometries");
    PlaceFilters();
    viewport()->update();
}

void GridHeader::SetFilterColumns(int columns, const std::function<QString(int)>& hint) {
    // The boxes are rebuilt only when the column count changes, so a call with the same count
    // keeps the texts typed so far; the placeholders are set again on every call, with hint called
    // for columns 0 to columns-1.
    if (columns != FilterColumnCount()) {
        for (QLineEdit* e : edits_) delete e;
        edits_.clear();
        for (int c = 0; c < columns; ++c) {
            auto* edit = new QLineEdit(viewport());
            edit->setObjectName(QStringLiteral("FilterEdit%1").arg(c));
            edit->setClearButtonEnabled(true);
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textEdited, this, [this] { pause_.start(); });
            connect(edit, &QLineEdit::returnPressed, this, [this] {
                // The pending pause is stopped so that Enter does not make the same report twice.
                pause_.stop();
                if (OnFiltersChanged) OnFiltersChanged();
            });
            // The clear button empties the box without an edit.
            connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
                // Only a box that has become empty restarts the pause; other changes made in code,
                // such as setText, report nothing.
                if (text.isEmpty()) pause_.start();
            });
            edits_.push_back(edit);
        }
    }
    for (int c = 0; c < columns; ++c) edits_[static_cast<std::size_t>(c)]->setPlaceholderText(hint(c));
    PlaceFilters();
}

QString GridHeader::FilterText(int column) const {
    const QLineEdit* e = FilterEdit(column);
    // The text is trimmed, so a box holding only spaces reads as empty. A column out of range also
    // gives an empty string.
    return e ? e->text().trimmed() : QString();
}

QLineEdit* GridHeader::FilterEdit(int column) const {
    if (column < 0 || column >= FilterColumnCount()) return nullptr;
    return edits_[static_cast<std::size_t>(column)];
}

void GridHeader::SetFilterError(int column, const QString& why) {
    QLineEdit* e = FilterEdit(column);
    if (!e) return;
    e->setToolTip(why);
    // An empty reason clears both the tooltip and the red frame.
    e->setStyleSheet(why.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 2px solid #c00000; }"));
}

void GridHeader::ClearFilters() {
    // The pause is stopped and the boxes' signals are blocked, so clearing them starts no pause
    // and fires no OnFiltersChanged.
    pause_.stop();
    for (std::size_t c = 0; c < edits_.size(); ++c) {
        QSignalBlocker quiet(edits_[c]);
        edits_[c]->clear();
        SetFilterError(static_cast<int>(c), {});
    }
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // Each section is drawn in its rectangle minus the strip at the bottom, which the line edits
    // cover.
    QHeaderView::paintSection(painter, rect.adjusted(0, 0, 0, -filterHeight_), logicalIndex);
}

void GridHeader::mousePressEvent(QMouseEvent* event) {
    // The strip of the filter row is no part of a header: a click there sorts nothing.
    if (filterHeight_ > 0 && event->position().y() >= height() - filterHeight_) return event->accept();
    QHeaderView::mousePressEvent(event);
}

void GridHeader::updateGeometries() {
    QHeaderView::updateGeometries();
    // After Qt lays out or scrolls the sections, each box must follow its section's new viewport
    // position.
    PlaceFilters();
}

void GridHeader::scrollContentsBy(int dx, int dy) {
    QHeaderView::scrollContentsBy(dx, dy);
    PlaceFilters();
}

bool GridHeader::eventFilter(QObject* watched, QEvent* event) {
    // Esc in a filter box goes to OnEscape instead of the line edit; with no handler set, the key
    // passes on as usual.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        qobject_cast<QLineEdit*>(watched) != nullptr && OnEscape) {
        OnEscape();
        return true;
    }
    return QHeaderView::eventFilter(watched, event);
}

void GridHeader::PlaceFilters() {
    for (int c = 0; c < FilterColumnCount(); ++c) {
        QLineEdit* e = edits_[static_cast<std::size_t>(c)];
        // A box is hidden when the strip is hidden, when its column has no header section, or when
        // that section is hidden. Boxes are indexed by logical column, and sectionViewportPosition
        // takes moved sections and horizontal scrolling into account.
        if (filterHeight_ == 0 || c >= count() || isSectionHidden(c)) {
            e->hide();
            continue;
        }
        // Example: a header 52 px high with a 28 px strip puts each box at y=24, 28 px tall and as
        // wide as its section.
        e->setGeometry(sectionViewportPosition(c), height() - filterHeight_, sectionSize(c), filterHeight_);
        e->show();
    }
}

// ---------------------------------------------------------------------------------------------
// Count line

namespace {
// Formats with the Japanese locale's digit grouping, e.g. 1234567 becomes 1,234,567.
QString Number(std::int64_t n) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(static_cast<qlonglong>(n)); }
}  // namespace

GridCountLine::GridCountLine(QWidget* parent) : QWidget(parent) {
    setObjectName("GridCountLine");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    label_ = new QLabel(this);
    label_->setObjectName("GridCountText");
    clear_ = new QPushButton(QStringLiteral("絞り込みを解除"), this);
    clear_->setObjectName("ClearFiltersButton");
    // NoFocus keeps the keyboard focus where it is when the button is clicked; Show makes the
    // button visible only while filtering.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->hide();
    layout->addWidget(label_, 1);
    layout->addWidget(clear_);
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (OnClearFilters) OnClearFilters();
    });
    // Running counters are checked every 50 ms; Poll stops the timer once neither counter is left.
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
}

GridCountLine::~GridCountLine() = default;

void GridCountLine::Stop() {
    poll_.stop();
    // Dropping the counters and expectations stops the wait for them, while counts already known
    // stay. The line is redrawn only when Counting() was true before.
    const bool stopped = Counting();
    expectTotal_ = expectFiltered_ = false;
    totalCounter_.reset();
    filteredCounter_.reset();
    if (stopped) Show();
}

void GridCountLine::Reset() {
    Stop();
    total_.reset();
    filtered_.reset();
    totalError_.clear();
    filteredError_.clear();
    error_.clear();
    filtering_ = false;
    hidden_ = 0;
    unsaved_ = 0;
    counted_ = false;
    Show();
}

void GridCountLine::Count(std::unique_ptr<data::RowCounter> total, std::unique_ptr<data::RowCounter> filtered,
                          bool filtering, int hiddenChanges) {
    error_.clear();
    counted_ = true;
    filtering_ = filtering;
    hidden_ = hiddenChanges;
    expectFiltered_ = false;
    // A null total keeps the current total counter or its result, so only the filtered count is
    // redone; the filtered counter is always replaced, possibly by null.
    if (total) {
        expectTotal_ = false;
        total_.reset();
        totalError_.clear();
        totalCounter_ = std::move(total);
    }
    filteredCounter_ = std::move(filtered);
    filtered_.reset();
    filteredError_.clear();
    if (totalCounter_ || filteredCounter_) poll_.start();
    Show();
}

// Marks counts as coming before their counters exist, so Show draws "…" instead of "?". Expecting
// a total also sets the unsaved rows back to 0, and a filtered count is expected only while
// filtering.
void GridCountLine::Expect(bool total, bool filtering, int hiddenChanges) {
    error_.clear();
    counted_ = true;
    filtering_ = filtering;
    hidden_ = hiddenChanges;
    if (total) {
        totalCounter_.reset();
        total_.reset();
        unsaved_ = 0;
        expectTotal_ = true;
    }
    filteredCounter_.reset();
    filtered_.reset();
    expectFiltered_ = filtering;
    Show();
}

void GridCountLine::AddUnsavedRows(int rows) {
    // rows may be negative; the counts shown are clamped at 0.
    unsaved_ += rows;
    Show();
}

std::optional<std::int64_t> GridCountLine::ShownRows() const {
    // Example: a filtered count of 10 with unsaved at -12 gives 0, not -2. The result is nullopt
    // before any Count or Expect, or while the count in use is unknown.
    const std::optional<std::int64_t>& counted = filtering_ ? filtered_ : total_;
    if (!counted_ || !counted) return std::nullopt;
    return std::max<std::int64_t>(*counted + unsaved_, 0);
}

void GridCountLine::ShowError(const QString& why) {
    error_ = why;
    Show();
}

void GridCountLine::ShowBusy(const QString& what) {
    busy_ = what;
    Show();
}

void GridCountLine::Poll() {
    // A finished counter has its count and error moved out, and then it is freed; a counter still
    // running is left for the next tick.
    auto take = [](std::unique_ptr<data::RowCounter>& counter, std::optional<std::int64_t>& count, QString& error) {
        if (!counter || !counter->Done()) return;
        count = counter->Count();
        error = AnsiToQString(counter->Error());
        counter.reset();
    };
    take(totalCounter_, total_, totalError_);
    take(filteredCounter_, filtered_, filteredError_);
    if (!totalCounter_ && !filteredCounter_) poll_.stop();
    Show();
}

void GridCountLine::Show() {
    // The button's visibility is set first so that it follows filtering in every case. After that,
    // a busy text comes before an error, and an error comes before the counts.
    clear_->setVisible(filtering_);
    if (!busy_.isEmpty()) {
        label_->setStyleSheet({});
        label_->setText(busy_);
        return;
    }
    if (!error_.isEmpty()) {
        label_->setStyleSheet(QStringLiteral("color: #c00000;"));
        label_->setText(error_);
        return;
    }
    label_->setStyleSheet({});
    if (!counted_) {
        label_->clear();
        return;
    }
    auto shown = [this](const std::optional<std::int64_t>& n, bool counting) {
        if (n) return Number(std::max<std::int64_t>(*n + unsaved_, 0)) + QStringLiteral(" 件");
        if (counting) return QStringLiteral("… 件");
        return QStringLiteral("? 件");  // stopped, or failed (the tip says why)
    };
    QString text = shown(total_, totalCounter_ || expectTotal_);
    // While filtering, the line reads filtered, then "/", then total, each with unsaved rows
    // added.
    if (filtering_) text = shown(filtered_, filteredCounter_ || expectFiltered_) + QStringLiteral(" / ") + text;
    if (hidden_ > 0)
        text += QStringLiteral("（条件に合わない未保存の変更 %1 件も保存されます）").arg(Number(hidden_));
    // A filtered count's error is shown before the total's; the label's text itself shows "?" for
    // a count that failed.
    const QString error = !filteredError_.isEmpty() ? filteredError_ : totalError_;
    label_->setToolTip(error.isEmpty() ? QString() : QStringLiteral("件数を数えられませんでした。\n") + error);
    label_->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Find bar

GridFindBar::GridFindBar(QWidget* parent) : QWidget(parent) {
    setObjectName("GridFindBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* caption = new QLabel(QStringLiteral("検索(&F):"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("FindEdit");
    edit_->setPlaceholderText(QStringLiteral("表示中の列から探す文字 (F3: 次、Shift+F3: 前)"));
    caption->setBuddy(edit_);
    auto* next = new QToolButton(this);
    next->setText(QStringLiteral("次へ"));
    next->setObjectName("FindNextButton");
    auto* previous = new QToolButton(this);
    previous->setText(QStringLiteral("前へ"));
    previous->setObjectName("FindPreviousButton");
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("閉じる (Esc)"));
    status_ = new QLabel(this);
    status_->setObjectName("FindStatus");
    status_->setStyleSheet(QStringLiteral("color: #c00000;"));
    layout->addWidget(caption);
    layout->addWidget(edit_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(status_);
    layout->addWidget(close);
    connect(next, &QToolButton::clicked, this, [this] {
        if (OnFind) OnFind(true);
    });
    connect(previous, &QToolButton::clicked, this, [this] {
        if (OnFind) OnFind(false);
    });
    connect(close, &QToolButton::clicked, this, [this] {
        if (OnClose) OnClose();
    });
    // Editing the text clears the not-found mark.
    connect(edit_, &QLineEdit::textEdited, this, [this] { SetNotFound(false); });
    edit_->installEventFilter(this);
}

void GridFindBar::SetNotFound(bool notFound) {
    status_->setText(notFound ? QStringLiteral("見つかりません") : QString());
}

bool GridFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F3) {
            // Enter and F3 find forward, or backward with Shift; the key is used up so that it
            // does not reach the grid.
            if (OnFind) OnFind(!shift);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            if (OnClose) OnClose();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Waiting for a read

namespace {

// While a read runs: Esc or a click in the grid stops it; the rest of the user's input is dropped,
// so that nothing else starts on the rows meanwhile, and no window closes.
class ReadStopper final : public QObject {
public:
    ReadStopper(QWidget& grid, data::StoppableCall& call) : grid_(grid), call_(call) {
        // Installed on the application, so it sees the events of every object, other windows
        // included, until it is destroyed.
        qApp->installEventFilter(this);
    }
    ~ReadStopper() override { qApp->removeEventFilter(this); }
    ReadStopper(const ReadStopper&) = delete;
    ReadStopper& operator=(const ReadStopper&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                // Every key press is dropped, and only Esc also stops the call.
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) call_.Stop();
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                // A window hands the click on to the widget under it, which is where it counts.
                const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                auto* widget = qobject_cast<QWidget*>(watched);
                // When the event's target is not a widget, the widget under the pointer is used
                // instead.
                if (widget == nullptr) widget = QApplication::widgetAt(at);
                if (widget != nullptr && (widget == &grid_ || grid_.isAncestorOf(widget))) call_.Stop();
                return true;
            }
            case QEvent::Close:
                // Ignoring the close event keeps each window open while the read runs.
                event->ignore();
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonRelease:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return true;
            default:
                // Other events, such as painting, timers and the loop's queued quit, pass through,
                // so the window still redraws and the loop can end.
                return false;
        }
    }

private:
    QWidget& grid_;
    data::StoppableCall& call_;
};

}  // namespace

void WaitForRead(QWidget& grid, GridCountLine& line, const QString& what, std::chrono::milliseconds quiet,
                 data::Connection& connection, const std::function<void()>& work) {
    QEventLoop loop;  // outlives the call, whose end posts to it
    data::StoppableCall call(connection, work, [&loop] {
        // The quit is queued to the loop, so a quit posted before exec starts is still handled
        // once the loop runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A read that ends within `quiet` shows no busy text and runs no nested loop.
    if (!call.WaitFor(quiet)) {
        line.ShowBusy(what);
        {
            // The stopper's scope ends before the busy text is cleared, so input flows normally
            // again by then.
            ReadStopper stopper(grid, call);
            loop.exec();
        }
        line.ShowBusy({});
    }
    // Finish is called both after a quiet wait and after the nested loop.
    call.Finish();
}
