// The data set's states, row cache and lazy fetching, and the data source with its links.

#include "platform/data/DB.h"

#include <algorithm>

#include "platform/data/BlobReader.h"
#include "platform/data/BusyCursor.h"
#include "platform/data/DataTexts.h"
#include "platform/data/drivers/Driver.h"
#include "platform/data/drivers/RowCounter.h"
#include "platform/win32/CodePage.h"

namespace {
// Rows read when the data set opens and again after a new view; further rows come in later through
// FetchMore, whatever asks for them.
constexpr int kInitialFetch = 100;

// One bit of the suppressed_ mask per event kind, so a kind held back any number of times is
// remembered once; an event numbered 3, for example, sets the bit of value 8.
unsigned Bit(int event) { return 1u << event; }
}  // namespace

// The field list points back at its data set.
TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) { fields_.owner_ = this; }

TDataSet::~TDataSet() {
    // Data sources that still point here let go; their controls see an inactive data set.
    const auto sources = sources_;
    sources_.clear();
    for (TDataSource* s : sources) {
        s->dataSet_ = nullptr;
        s->Dispatch(Event::ActiveChanged, -1, 0);
    }
}

void TDataSet::SetActive(bool value) {
    if (value)
        Open();
    else
        Close();
}

// Does nothing when already active. On success the order is: BeforeOpen, the driver opens and
// describes its columns, fields are built, the cache is emptied, state becomes browse, the first
// rows are read, then the three notifications and AfterOpen.
void TDataSet::Open() {
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(this);
    {
        data::BusyCursor busy{BusyCursor()};
        readOnlyReason_.clear();
        std::vector<data::FieldDef> defs = DoOpen();
        BuildFields(defs);
        ClearCache();
        // Browse state is set before the first read, because FetchMore reads nothing unless
        // CanFetchMore, through Active(), sees the set open.
        state_ = dsBrowse;
        try {
            FetchMore(kInitialFetch);
        } catch (...) {
            DoClose();
            ClearCache();
            fields_.fields_.clear();
            state_ = dsInactive;
            throw;
        }
    }
    Notify(Event::ActiveChanged);
    Notify(Event::LayoutChanged);
    Notify(Event::DataSetChanged);
    if (AfterOpen) AfterOpen(this);
}

void TDataSet::Close() {
    if (!Active()) return;
    if (BeforeClose) BeforeClose(this);
    // The driver is closed before the cache goes; DoChangesDropped follows the notifications,
    // after ClearCache has already thrown away deleted_, hiddenChanges_ and all changed rows.
    DoClose();
    ClearCache();
    view_ = {};
    fields_.fields_.clear();
    state_ = dsInactive;
    Notify(Event::ActiveChanged);
    Notify(Event::LayoutChanged);
    Notify(Event::DataSetChanged);
    DoChangesDropped();
    if (AfterClose) AfterClose(this);
}

// Each live handle is marked gone before places_ is emptied, so a holder of a RowHandle sees its
// row gone rather than keeping an index into rows that no longer exist. An edit or insert in
// progress falls back to browse here without a StateChanged notification.
void TDataSet::ClearCache() {
    ForEachPlace([](data::RowPlace& place) {
        place.record = -1;
        place.gone = true;
    });
    places_.clear();
    rows_.clear();
    deleted_.clear();
    hiddenChanges_.clear();
    deletedIds_.clear();
    gaps_.clear();
    arena_.Clear();
    editBuffer_.clear();
    current_ = -1;
    modified_ = false;
    if (state_ == dsEdit || state_ == dsInsert) state_ = dsBrowse;
}

// A field's index is its position in the driver's list; string and unknown columns both become
// string fields of the size the driver gave.
void TDataSet::BuildFields(const std::vector<data::FieldDef>& defs) {
    fields_.fields_.clear();
    int i = 0;
    for (const data::FieldDef& d : defs) {
        std::unique_ptr<TField> f;
        switch (d.type) {
        case ftInteger: f = std::make_unique<TIntegerField>(this, i, d.name); break;
        case ftFloat: f = std::make_unique<TFloatField>(this, i, d.name); break;
        case ftDateTime: f = std::make_unique<TDateTimeField>(this, i, d.name); break;
        case ftDate: f = std::make_unique<TDateField>(this, i, d.name); break;
        case ftTime: f = std::make_unique<TTimeField>(this, i, d.name); break;
        case ftBCD: f = std::make_unique<TBCDField>(this, i, d.name); break;
        case ftBoolean: f = std::make_unique<TBooleanField>(this, i, d.name); break;
        case ftBlob: f = std::make_unique<TBlobField>(this, i, d.name); break;
        case ftMemo: f = std::make_unique<TMemoField>(this, i, d.name); break;
        case ftString:
        case ftUnknown: f = std::make_unique<TStringField>(this, i, d.name, d.size); break;
        }
        f->SetRequired(d.required);
        fields_.fields_.push_back(std::move(f));
        ++i;
    }
}

void TDataSet::CheckActive() const {
    if (!Active()) throw EDatabaseError(data::texts::Format(data::texts::kDataSetClosed));
}

// Valid records run from 0 to RecordCount() - 1; on an empty set the current record is -1 and
// fails here.
void TDataSet::CheckRow(int row) const {
    if (row < 0 || row >= RecordCount()) throw EDatabaseError(data::texts::Format(data::texts::kNoCurrentRecord));
}

void TDataSet::CheckReadRow(int row) const {
    CheckRow(row);
    // A gap's record is a placeholder standing for rows not yet read, so it cannot be edited or
    // deleted.
    if (IsGap(row)) throw EDatabaseError(data::texts::Format(data::texts::kRowNotRead));
}

void TDataSet::CheckBrowseMode() {
    // Returns with the set in browse state; a Post refused for a missing required field throws and
    // leaves the edit in place.
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    // Merely looking at a record in an editor must not stamp it, lock it into the cache or
    // insert an empty row.
    if (modified_)
        Post();
    else
        Cancel();
}

// Checked in this order: a reason the driver gave when the set was opened (cleared at each Open),
// the read-only flag, then cached updates, because changes live only in this cache until they are
// written.
void TDataSet::CheckCanModify() const {
    CheckActive();
    if (!readOnlyReason_.empty()) throw EDatabaseError(readOnlyReason_);
    if (readOnly_) throw EDatabaseError(data::texts::Format(data::texts::kDataSetReadOnly));
    if (!cachedUpdates_) throw EDatabaseError(data::texts::Format(data::texts::kNoCachedUpdates));
}

// Controls hear of a state only when it really changes.
void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    Notify(Event::StateChanged);
}

// The permission check runs before CheckBrowseMode, so a refused Append leaves an edit in progress
// untouched. The row starts with one empty value per field, is announced at its record, and only
// then does the state become insert.
void TDataSet::Append() {
    CheckCanModify();
    CheckBrowseMode();
    if (BeforeInsert) BeforeInsert(this);
    // The new record goes after the rows fetched so far: a table of a million rows is not read
    // to its end for it. Rows fetched later come after it.
    editBuffer_.assign(static_cast<std::size_t>(FieldCount()), data::Value{});
    rows_.emplace_back(data::RowData{{}, data::RowOp::None, {}, editBuffer_});
    current_ = RecordCount() - 1;
    modified_ = false;
    Notify(Event::RowsInserted, current_, 1);
    SetState(dsInsert);
    Notify(Event::RecordMoved);
    if (AfterInsert) AfterInsert(this);
}

// Edit on an empty set appends instead. Only a row with no change yet is prepared by the driver
// and given a copy of its values as its original; a row already changed or inserted keeps what it
// had. Values typed in go to editBuffer_ until Post.
void TDataSet::Edit() {
    CheckCanModify();
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (IsEmpty()) {
        Append();
        return;
    }
    CheckReadRow(current_);
    if (BeforeEdit) BeforeEdit(this);
    data::RowData& row = rows_[static_cast<std::size_t>(current_)].Data();
    if (row.op == data::RowOp::None) {
        data::BusyCursor busy{BusyCursor()};
        DoPrepareEdit(row, false);
        row.original = row.values;
        Notify(Event::RecordChanged, current_);
    }
    editBuffer_ = row.values;
    modified_ = false;
    SetState(dsEdit);
    if (AfterEdit) AfterEdit(this);
}

// Looks only at the edit buffer; the first required field found empty names itself in the error.
void TDataSet::CheckRequiredFields() const {
    for (const auto& f : fields_)
        if (f->Required() && data::IsNullValue(editBuffer_[static_cast<std::size_t>(f->Index())]))
            throw EDatabaseError(data::texts::Format(data::texts::kFieldRequired, f->FieldName()));
}

// Does nothing outside edit or insert. The required check throws before anything is changed, so a
// refused Post leaves the edit as it was.
void TDataSet::Post() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    if (BeforePost) BeforePost(this);
    CheckRequiredFields();
    data::CachedRow& cached = rows_[static_cast<std::size_t>(current_)];
    if (state_ == dsInsert) {
        // A new row needs nothing but its values until it is written: it is held packed.
        cached = data::CachedRow::Packed(arena_, {}, editBuffer_, data::RowOp::Inserted);
    } else if (data::RowData& row = cached.Data(); modified_) {
        // An inserted or already changed row keeps its mark; a row with no change yet becomes
        // modified.
        if (row.op == data::RowOp::None) row.op = data::RowOp::Modified;
        row.values = std::move(editBuffer_);
    } else if (row.op == data::RowOp::None) {
        // An edit that changed nothing drops the original copied by Edit, so the row reads as
        // untouched again.
        row.original.clear();
    }
    editBuffer_.clear();
    modified_ = false;
    // The state is set directly and StateChanged sent after RecordChanged, so controls see the
    // record's final values before the state.
    state_ = dsBrowse;
    Notify(Event::RecordChanged, current_);
    Notify(Event::StateChanged);
    if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    if (BeforeCancel) BeforeCancel(this);
    // The edited values were never in the row, so dropping the buffer undoes them. For a new
    // record its row goes away; the current record stays at the same index, now the row that
    // followed, or the last row: cancelling a new record at 5 of 6 records leaves 5 records and
    // the current one at 4.
    const bool inserting = state_ == dsInsert;
    editBuffer_.clear();
    modified_ = false;
    state_ = dsBrowse;
    if (inserting) {
        const int gone = current_;
        rows_.erase(rows_.begin() + gone);
        RecordRemoved(gone);
        current_ = std::min(gone, RecordCount() - 1);
        Notify(Event::RowsRemoved, gone, 1);
        Notify(Event::RecordMoved);
    } else {
        data::RowData& row = rows_[static_cast<std::size_t>(current_)].Data();
        if (row.op == data::RowOp::None) row.original.clear();
        Notify(Event::RecordChanged, current_);
    }
    Notify(Event::StateChanged);
    DoChangesDropped();
    if (AfterCancel) AfterCancel(this);
}

// Deleting a record being inserted is a Cancel; an edit in progress is dropped without the Cancel
// hooks.
void TDataSet::Delete() {
    CheckCanModify();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    CheckReadRow(current_);
    if (BeforeDelete) BeforeDelete(this);
    if (state_ == dsEdit) {
        editBuffer_.clear();
        modified_ = false;
        state_ = dsBrowse;
        Notify(Event::StateChanged);
    }
    data::CachedRow& cached = rows_[static_cast<std::size_t>(current_)];
    data::RowData& row = cached.Data();
    // An untouched row is prepared by the driver and keeps its values as the original, as Edit
    // does.
    if (row.op == data::RowOp::None) {
        data::BusyCursor busy{BusyCursor()};
        DoPrepareEdit(row, true);
        row.original = row.values;
    }
    // A row inserted in the cache was never in the database, so it simply vanishes; any other row
    // moves to deleted_ to be written later. The mark is set before the move because row refers
    // into cached.
    if (row.op != data::RowOp::Inserted) {
        row.op = data::RowOp::Deleted;
        deleted_.push_back(std::move(cached));
    }
    const int gone = current_;
    rows_.erase(rows_.begin() + gone);
    RecordRemoved(gone);
    current_ = std::min(gone, RecordCount() - 1);
    Notify(Event::RowsRemoved, gone, 1);
    Notify(Event::RecordMoved);
    if (AfterDelete) AfterDelete(this);
}

// Record numbers count from 1, rows from 0.
void TDataSet::SetRecNo(int value) { SetCurrentRow(value - 1); }

void TDataSet::SetCurrentRow(int row) {
    CheckActive();
    if (row == current_) return;
    // The target is checked against the record count before an edit is left, so a bad target
    // throws with the edit still in place.
    CheckRow(row);
    const int before = RecordCount(), left = current_;
    CheckBrowseMode();
    // A cancelled new record went away; the records after it moved up by one.
    if (RecordCount() < before && row > left) --row;
    if (row == current_) return;
    current_ = row;
    Notify(Event::RecordMoved);
}

// While a new view is being opened nothing is fetched, so reads during DoReopen do not land in the
// old cache.
bool TDataSet::CanFetchMore() const { return Active() && !reopening_ && DoCanFetch(); }

// DoFetch fills fetchedId_ and fetched_ one row at a time; a row deleted in the cache is read but
// not counted, so the loop goes on until `count` rows are kept or the driver has no more. New rows
// go after every record, including rows appended in the cache.
int TDataSet::FetchMore(int count) {
    if (!CanFetchMore() || count <= 0) return 0;
    data::BusyCursor busy{BusyCursor()};
    const int first = RecordCount();
    int fetched = 0;
    while (fetched < count) {
        if (!DoFetch(fetchedId_, fetched_)) break;
        if (TakeFetched(rows_)) ++fetched;
    }
    if (fetched > 0) {
        FindWaitingHandles(first, fetched);
        Notify(Event::RowsInserted, first, fetched);
        // The first rows of an empty set make the first one current.
        if (current_ < 0) {
            current_ = 0;
            Notify(Event::RecordMoved);
        }
    }
    return fetched;
}

// Returns false only for a row deleted in the cache. A change held back by SetView replaces the
// fresh row once, then is forgotten.
bool TDataSet::TakeFetched(std::vector<data::CachedRow>& into) {
    // Rows read anew: those deleted stay away, those changed come with their change.
    if (!deletedIds_.empty() && deletedIds_.count(fetchedId_)) return false;
    if (auto held = hiddenChanges_.find(fetchedId_); held != hiddenChanges_.end()) {
        into.push_back(std::move(held->second));
        hiddenChanges_.erase(held);
    } else {
        into.push_back(data::CachedRow::Packed(arena_, fetchedId_, fetched_));
    }
    return true;
}

namespace {
// The first of the gaps (in the order of their records) at `row` or after it.
template <class Gaps>
auto FirstGapFrom(Gaps& gaps, int row) {
    // Relies on gaps_ being in the order of their records, which holds because each gap is opened
    // at the last record and shifts keep their order.
    return std::lower_bound(gaps.begin(), gaps.end(), row, [](const auto& g, int r) { return g.row < r; });
}
}  // namespace

std::vector<TDataSet::Gap>::iterator TDataSet::GapAt(int row) {
    auto gap = FirstGapFrom(gaps_, row);
    return gap != gaps_.end() && gap->row == row ? gap : gaps_.end();
}

// A gap sits at `row` exactly when the first gap at or after it is there.
bool TDataSet::IsGap(int row) const noexcept { return !gaps_.empty() && NextGap(row) == row; }

// -1 when no gap is at `row` or after it.
int TDataSet::NextGap(int row) const noexcept {
    auto gap = FirstGapFrom(gaps_, row);
    return gap == gaps_.end() ? -1 : gap->row;
}

TDataSet::ReadingHold::~ReadingHold() {
    // The last hold released tells the controls reading may go on, unless the set was closed
    // meanwhile.
    if (--dataSet_.readingHolds_ == 0 && dataSet_.Active()) dataSet_.Notify(Event::ReadingResumed);
}

template <class F>
void TDataSet::ForEachPlace(F&& f) {
    // Places of handles let go are dropped first; f sees only live places.
    std::erase_if(places_, [](const std::weak_ptr<data::RowPlace>& p) { return p.expired(); });
    for (const std::weak_ptr<data::RowPlace>& p : places_)
        if (auto place = p.lock()) f(*place);
}

data::RowHandle TDataSet::Handle(int row) {
    CheckRow(row);
    // Places of handles let go are dropped now and then, as many as are kept.
    if (places_.size() >= 2 * placesKept_) {
        std::erase_if(places_, [](const std::weak_ptr<data::RowPlace>& p) { return p.expired(); });
        placesKept_ = std::max<std::size_t>(places_.size(), 64);
    }
    auto place = std::make_shared<data::RowPlace>();
    place->record = row;
    places_.push_back(place);
    return data::RowHandle(std::move(place));
}

// Records are added before the one at `at`, so gaps and handles at `at` or after it move down: 3
// rows at 5 put a handle on 5 at 8.
void TDataSet::RecordsInserted(int at, int count) noexcept {
    for (Gap& g : gaps_)
        if (g.row >= at) g.row += count;
    for (const std::weak_ptr<data::RowPlace>& p : places_)
        if (auto place = p.lock(); place && place->record >= at) place->record += count;
}

// A handle on the removed record is marked gone; those after it move up by one. A gap at `at`
// itself is left in place, so callers remove the gap before its row.
void TDataSet::RecordRemoved(int at) noexcept {
    for (Gap& g : gaps_)
        if (g.row > at) --g.row;
    for (const std::weak_ptr<data::RowPlace>& p : places_) {
        auto place = p.lock();
        if (!place || place->record < at) continue;
        if (place->record == at) {
            place->record = -1;
            place->gone = true;
        } else {
            --place->record;
        }
    }
}

// Handles waiting after SetView have no record, are not gone and carry their row's id. Each new
// row's id is looked up once; a match gets the row and loses the id, and the walk ends as soon as
// nothing waits.
void TDataSet::FindWaitingHandles(int first, int count) {
    std::unordered_map<std::string, data::RowPlace*> waiting;
    ForEachPlace([&](data::RowPlace& place) {
        if (place.record < 0 && !place.gone && !place.rowId.empty()) waiting.emplace(place.rowId, &place);
    });
    for (int row = first; row < first + count && !waiting.empty(); ++row) {
        const auto found = waiting.find(rows_[static_cast<std::size_t>(row)].RowId());
        if (found == waiting.end()) continue;
        found->second->record = row;
        found->second->rowId.clear();
        waiting.erase(found);
    }
}

// An empty row, one empty value per field, stands for all the rows `source` still has; it is added
// after every record and its record number returned.
int TDataSet::OpenGap(std::unique_ptr<data::RowSource> source) {
    data::CachedRow placeholder(data::RowData{{}, data::RowOp::None, {}, std::vector<data::Value>(fields_.Count())});
    rows_.push_back(std::move(placeholder));
    const int row = RecordCount() - 1;
    gaps_.push_back(Gap{row, std::move(source)});
    Notify(Event::RowsInserted, row, 1);
    return row;
}

// Reads up to `count` kept rows from the gap's source and inserts them before the placeholder,
// which then sits after them. With a gap at 10 and the current record at 12, reading 5 puts rows
// at 10 to 14, the placeholder at 15 and the current record at 17.
int TDataSet::ReadGap(int row, int count) {
    CheckActive();
    auto gap = GapAt(row);
    if (gap == gaps_.end() || count <= 0) return 0;
    data::BusyCursor busy{BusyCursor()};
    std::vector<data::CachedRow> read;
    bool ended = false;
    std::exception_ptr failed;
    // Rows the source drops as deleted do not count towards `count`.
    try {
        while (static_cast<int>(read.size()) < count) {
            if (!gap->source->Next(fetchedId_, fetched_)) {
                ended = true;
                break;
            }
            TakeFetched(read);
        }
    } catch (...) {
        // The error is rethrown only after the rows read, the cache and the controls agree.
        failed = std::current_exception();  // what was read before goes in all the same
    }
    const bool onGap = current_ == row;
    const int n = static_cast<int>(read.size());
    if (n > 0) {
        rows_.insert(rows_.begin() + row, std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        RecordsInserted(row, n);
        FindWaitingHandles(row, n);
        if (current_ > row) current_ += n;  // a current record on the gap is now the first row read
        Notify(Event::RowsInserted, row, n);
    }
    if (ended) {
        // gap->row is read after RecordsInserted moved it past the new rows; a source that has
        // ended loses its placeholder.
        const int at = gap->row;
        gaps_.erase(gap);
        rows_.erase(rows_.begin() + at);
        RecordRemoved(at);
        if (current_ > at) --current_;
        current_ = std::min(current_, RecordCount() - 1);
        Notify(Event::RowsRemoved, at, 1);
    }
    // A current record on the gap now shows a row read, or whatever followed the gap, so the
    // controls hear it moved.
    if (onGap && (n > 0 || ended)) Notify(Event::RecordMoved);
    if (failed) std::rethrow_exception(failed);
    return n;
}

// The placeholder moves down by the rows each call inserts, so `at` follows it until the source
// ends; the result is the count of rows read.
int TDataSet::ReadWholeGap(int row) {
    int at = row;
    while (IsGap(at)) at += ReadGap(at, 1 << 16);
    return at - row;
}

// Deletions made before the last new view are in deletedIds_; later ones are looked up one by one
// in deleted_.
bool TDataSet::IsDeleted(const std::string& rowId) const {
    if (deletedIds_.count(rowId)) return true;
    return std::any_of(deleted_.begin(), deleted_.end(),
                       [&](const data::CachedRow& row) { return row.Unpacked()->rowId == rowId; });
}

void TDataSet::DropGaps() {
    // Gaps are removed from the last one back, so the records of the earlier ones keep their
    // numbers while later rows go.
    while (!gaps_.empty()) {
        const int at = gaps_.back().row;
        gaps_.pop_back();
        rows_.erase(rows_.begin() + at);
        RecordRemoved(at);
        if (current_ > at) --current_;
        current_ = std::min(current_, RecordCount() - 1);
        Notify(Event::RowsRemoved, at, 1);
        Notify(Event::RecordMoved);
    }
}

// No notification is sent here. With 5 records and the second and fourth going, moved is {0, -1,
// 1, -1, 2}; a current record at 3 has no new record, so it becomes min(3, 2), the last one.
void TDataSet::RemoveRecords(const std::function<bool(const data::CachedRow&)>& gone) {
    // Where each record goes: its new record, or -1.
    std::vector<int> moved(rows_.size(), -1);
    int kept = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (!gone(rows_[row])) moved[row] = kept++;
    // Nothing goes: the cache, handles and current record stay as they were.
    if (kept == RecordCount()) return;
    std::vector<data::CachedRow> rows;
    rows.reserve(static_cast<std::size_t>(kept));
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (moved[row] >= 0) rows.push_back(std::move(rows_[row]));
    rows_ = std::move(rows);
    // A gap's record is never removed this way: its row is a placeholder with nothing pending.
    for (Gap& g : gaps_) g.row = moved[static_cast<std::size_t>(g.row)];
    ForEachPlace([&](data::RowPlace& place) {
        if (place.record < 0) return;
        place.record = moved[static_cast<std::size_t>(place.record)];
        place.gone = place.record < 0;
    });
    if (current_ >= 0) {
        const int now = moved[static_cast<std::size_t>(current_)];
        current_ = now >= 0 ? now : std::min(current_, RecordCount() - 1);
    }
}

// A data set that cannot query itself anew refuses every new view.
void TDataSet::DoReopen(const data::RowView& /*view*/, const data::WaitForRead& /*wait*/) {
    throw EDatabaseError(data::texts::Format(data::texts::kViewNeedsOneTable));
}

void TDataSet::SetView(data::RowView view, const data::WaitForRead& wait) {
    // An edit is ended first; if DoReopen throws, the old view, rows and handles are kept as they
    // were.
    CheckActive();
    CheckBrowseMode();
    {
        data::BusyCursor busy{BusyCursor()};
        {
            const ReadingHold held(*this);
            // Fetching is off while the driver reopens, and the guard turns it back on even when
            // DoReopen throws.
            reopening_ = true;
            struct Reopened {
                bool& flag;
                ~Reopened() { flag = false; }
            } reopened{reopening_};
            DoReopen(view, wait);
        }
        view_ = std::move(view);
        // The handles go with their rows: one on an appended row to its new record below, the
        // others wait for their rows to be read again (a gap's record is no row: gone).
        std::unordered_map<int, std::vector<std::shared_ptr<data::RowPlace>>> placed;
        // Each handle on an appended row, with that row's place among the appended rows.
        std::vector<std::pair<std::shared_ptr<data::RowPlace>, std::size_t>> toAppended;
        for (const std::weak_ptr<data::RowPlace>& p : places_)
            if (auto place = p.lock(); place && place->record >= 0) placed[place->record].push_back(std::move(place));
        // What is pending is set aside, unpacked, before the rows and their blocks go.
        std::vector<data::CachedRow> appended;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            data::CachedRow& row = rows_[i];
            const auto here = placed.find(static_cast<int>(i));
            if (row.Op() == data::RowOp::Inserted) {
                if (here != placed.end())
                    for (auto& place : here->second) toAppended.emplace_back(std::move(place), appended.size());
                // A changed row unpacked here leaves the arena before it is cleared.
                row.Data();
                appended.push_back(std::move(row));
                continue;
            }
            if (here != placed.end()) {
                for (auto& place : here->second) {
                    place->rowId = row.RowId();
                    place->record = -1;
                    // A row without an id can never be found again, so its handles are gone.
                    place->gone = place->rowId.empty();
                }
            }
            if (row.Op() == data::RowOp::Modified) {
                std::string id = row.Data().rowId;
                hiddenChanges_.insert_or_assign(std::move(id), std::move(row));
            }
        }
        deletedIds_.clear();
        // Rows deleted in the cache must not come back when the new view reads them.
        for (const data::CachedRow& row : deleted_) deletedIds_.insert(row.Unpacked()->rowId);
        rows_.clear();
        gaps_.clear();
        arena_.Clear();
        current_ = -1;
        // Appended rows follow the first rows read, as a row appended now would. Whatever
        // happens while reading, nothing pending is lost and the controls see the new rows.
        struct Finish {
            TDataSet& self;
            std::vector<data::CachedRow>& appended;
            std::vector<std::pair<std::shared_ptr<data::RowPlace>, std::size_t>>& toAppended;
            ~Finish() {
                for (auto& [place, k] : toAppended) place->record = self.RecordCount() + static_cast<int>(k);
                for (data::CachedRow& row : appended) self.rows_.push_back(std::move(row));
                if (self.current_ < 0 && !self.rows_.empty()) self.current_ = 0;
                // Enabling the controls refreshes them when reading told them something.
                const bool refreshes = self.disableCount_ == 1 && self.suppressed_ != 0;
                self.EnableControls();
                if (!refreshes) self.Notify(Event::DataSetChanged);
                self.Notify(Event::RecordMoved);
            }
        } finish{*this, appended, toAppended};
        // Disabled after the guard exists, so the guard's EnableControls always has this call to
        // match.
        DisableControls();
        FetchMore(kInitialFetch);
    }
}

// Returns the first matching record, or -1; forward searches start after `from`, backward ones
// before it. The text is converted from the ANSI code page and folded the same way as the cells.
int TDataSet::FindRecord(const std::string& text, const std::vector<int>& fields, int from, bool forward) {
    if (!Active() || text.empty() || fields.empty()) return -1;
    const std::string wanted = data::FoldForSearch(win32::AnsiToUtf8(text));
    auto matches = [&](int row) {
        for (int f : fields) {
            const data::Value v = CellValue(row, f);
            // A BLOB's bytes are no text: it is never searched, whatever they spell.
            if (fields_.Fields(f)->DataType() == ftBlob || data::IsNullValue(v)) continue;
            if (fields_.Fields(f)->IsBlob() ? MemoContains(row, f, v, wanted)
                                             : data::FoldForSearch(win32::AnsiToUtf8(DisplayText(row, f))).find(wanted) !=
                                                   std::string::npos)
                return true;
        }
        return false;
    };
    // The rows of a gap come before those after it: a gap on the way is read.
    if (forward) {
        // A gap met on the way is read whole and its rows are searched in place; `gap` then points
        // at the next gap. A gap that held nothing may leave `row` past the last record.
        for (int row = std::max(from + 1, 0), gap = NextGap(row); row < RecordCount(); ++row) {
            if (row == gap) {
                ReadWholeGap(row);
                gap = NextGap(row);
                if (row >= RecordCount()) break;
            }
            if (row != gap && matches(row)) return row;
        }
    } else {
        for (int row = std::min(from, RecordCount()) - 1; row >= 0; --row) {
            // Rows read from a gap take its record, so `row` moves to the last of them: a gap at 8
            // giving 3 rows puts `row` at 10, and one giving none at 7.
            if (IsGap(row)) row += ReadWholeGap(row) - 1;
            if (row >= 0 && !IsGap(row) && matches(row)) return row;
        }
    }
    return -1;
}

bool TDataSet::MemoContains(int row, int field, const data::Value& cell, const std::string& wanted) const {
    auto found = [&](const std::string& text) { return data::FoldForSearch(text).find(wanted) != std::string::npos; };
    std::unique_ptr<data::BlobReader> reader;
    // A cached start of a text is searched directly when it holds the whole text; a cell the
    // database has not got holds nothing to find.
    if (const auto* blob = std::get_if<data::DbBlob>(&cell)) {
        if (blob->Whole()) return found(blob->head);
        if (blob->Missing()) return false;
        // The cache holds only the start of a long text: the rest is read, as the database would
        // read it to search it.
        reader = OpenBlobReader(row, field);
    } else if (const auto* text = std::get_if<std::string>(&cell)) {
        return found(*text);
    } else if (const auto* content = std::get_if<data::BlobPtr>(&cell); content == nullptr || !*content) {
        return false;
    }
    const data::BlobContent* content = reader ? nullptr : std::get<data::BlobPtr>(cell).get();
    auto read = [&](std::int64_t at, char* into, std::size_t length) {
        return reader ? reader->Read(at, into, length) : content->Read(at, into, length);
    };
    // Window by window, so that a long text is never held whole: each window starts with the end
    // of the one before, long enough for a match across the seam (a folded character is never
    // shorter than a quarter of the bytes it came from), cut where a character starts.
    const std::size_t carry = 4 * wanted.size() + 8;
    std::string window;
    std::vector<char> chunk(std::size_t{1} << 20);
    for (std::int64_t at = 0;;) {
        const std::size_t got = read(at, chunk.data(), chunk.size());
        // The end of the content without a match.
        if (got == 0) return false;
        at += static_cast<std::int64_t>(got);
        window.append(chunk.data(), got);
        if (found(window)) return true;
        if (window.size() > carry) {
            std::size_t keep = window.size() - carry;
            while (keep > 0 && (static_cast<unsigned char>(window[keep]) & 0xC0) == 0x80) --keep;
            window.erase(0, keep);
        }
    }
}

// Without a driver's counter, no count is offered.
std::unique_ptr<data::RowCounter> TDataSet::StartCount(bool /*filtered*/) const { return nullptr; }

// Gaps are read first, from the first one, then rows are fetched 1000 at a time until the driver
// has no more.
void TDataSet::FetchAll() {
    while (!gaps_.empty()) ReadWholeGap(gaps_.front().row);
    while (CanFetchMore())
        if (FetchMore(1000) == 0) break;
}

const data::CachedRow& TDataSet::RowAt(int row) const {
    CheckRow(row);
    return rows_[static_cast<std::size_t>(row)];
}

// A bad field or negative row gives an empty value; a row beyond the records throws through RowAt.
// The current record in edit or insert shows the edit buffer, not the cached row.
data::Value TDataSet::CellValue(int row, int field) const {
    if (row < 0 || field < 0 || field >= FieldCount()) return {};
    if (row == current_ && (state_ == dsEdit || state_ == dsInsert))
        return editBuffer_[static_cast<std::size_t>(field)];
    return RowAt(row).Cell(static_cast<std::size_t>(field));
}

std::string TDataSet::DisplayText(int row, int field) const {
    return fields_.Fields(field)->TextOf(CellValue(row, field));
}

bool TDataSet::IsNull(int row, int field) const { return data::IsNullValue(CellValue(row, field)); }

std::int64_t TDataSet::BlobSize(int row, int field) const { return data::BlobSizeOf(CellValue(row, field)); }

data::RowOp TDataSet::RowStatus(int row) const { return RowAt(row).Op(); }

std::unique_ptr<data::BlobReader> TDataSet::OpenBlobReader(int row, int field) const {
    data::BusyCursor busy{BusyCursor()};
    return DoOpenBlob(RowAt(row), field);
}

// Every row is checked before the driver is asked. The result always has one entry per row, null
// where the driver gave none; the driver's default gives none at all.
std::vector<std::unique_ptr<data::BlobReader>> TDataSet::OpenBlobReaders(const std::vector<int>& rows, int field,
                                                                         std::int64_t window) const {
    std::vector<const data::CachedRow*> cached;
    for (int row : rows) cached.push_back(&RowAt(row));
    data::BusyCursor busy{BusyCursor()};
    std::vector<std::unique_ptr<data::BlobReader>> readers = DoOpenBlobs(cached, field, window);
    readers.resize(rows.size());
    return readers;
}

std::vector<std::unique_ptr<data::BlobReader>> TDataSet::DoOpenBlobs(const std::vector<const data::CachedRow*>&,
                                                                     int, std::int64_t) const {
    return {};
}

// A reference into the edit buffer; a bad field throws std::out_of_range. A caller that writes
// through it must call FieldChanged.
data::Value& TDataSet::EditValue(int field) {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) throw EDatabaseError(data::texts::Format(data::texts::kNotEditing));
    return editBuffer_.at(static_cast<std::size_t>(field));
}

void TDataSet::FieldChanged() {
    // Marks the edit so that leaving the record posts it rather than cancelling it.
    modified_ = true;
    Notify(Event::RecordChanged, current_);
}

void TDataSet::SetCachedUpdates(bool value) {
    if (cachedUpdates_ == value) return;
    // An edit in progress is posted or cancelled under the old setting.
    if (Active()) CheckBrowseMode();
    cachedUpdates_ = value;
}

void TDataSet::SetReadOnly(bool value) { readOnly_ = value; }

// True for deletions, changes held back while a new view is read, or any row with a change.
bool TDataSet::UpdatesPending() const {
    if (!cachedUpdates_ || !Active()) return false;
    if (!deleted_.empty() || !hiddenChanges_.empty()) return true;
    return std::any_of(rows_.begin(), rows_.end(), [](const data::CachedRow& r) { return r.Op() != data::RowOp::None; });
}

void TDataSet::DisableControls() { ++disableCount_; }

void TDataSet::EnableControls() {
    // An extra EnableControls is ignored. The last one replays the held kinds once each in a fixed
    // order; DataSetChanged always goes out, standing for inserts, removals and moves whose
    // positions were not kept.
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0 || suppressed_ == 0) return;
    const unsigned held = suppressed_;
    suppressed_ = 0;
    if (held & Bit(static_cast<int>(Event::ActiveChanged))) Notify(Event::ActiveChanged);
    if (held & Bit(static_cast<int>(Event::LayoutChanged))) Notify(Event::LayoutChanged);
    Notify(Event::DataSetChanged);
    if (held & Bit(static_cast<int>(Event::ReadingResumed))) Notify(Event::ReadingResumed);
}

void TDataSet::NotifyDataSetChanged() { Notify(Event::DataSetChanged); }

void TDataSet::Notify(Event event, int first, int count) {
    // While controls are disabled only the kind of the event is kept, not its rows.
    if (ControlsDisabled()) {
        suppressed_ |= Bit(static_cast<int>(event));
        return;
    }
    // A copy, so a source attached or detached by a handler does not disturb the walk.
    const auto sources = sources_;
    for (TDataSource* s : sources) s->Dispatch(event, first, count);
}

void TDataSet::AttachSource(TDataSource* source) {
    // A source is attached at most once.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void TDataSet::DetachSource(TDataSource* source) { std::erase(sources_, source); }

// ---------------------------------------------------------------------------------------------

TDataLink::~TDataLink() { SetDataSource(nullptr); }

// Leaves the old source before joining the new one; the link always hears ActiveChanged so it
// rereads whatever it now shows.
void TDataLink::SetDataSource(TDataSource* source) {
    if (source_ == source) return;
    if (source_) source_->RemoveLink(this);
    source_ = source;
    if (source_) source_->AddLink(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    // The data set forgets this source first; each link is then let go from a copy, because each
    // call removes it from links_.
    if (dataSet_) dataSet_->DetachSource(this);
    dataSet_ = nullptr;
    const auto links = links_;
    for (TDataLink* l : links) l->SetDataSource(nullptr);
}

// The source tells its own links directly, so they rebuild against the new data set, or see none.
void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_) dataSet_->DetachSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AttachSource(this);
    Dispatch(TDataSet::Event::ActiveChanged, -1, 0);
    Dispatch(TDataSet::Event::LayoutChanged, -1, 0);
    Dispatch(TDataSet::Event::DataSetChanged, -1, 0);
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // A data set being destroyed as a component is let go before it is gone.
    if (Operation == TOperation::opRemove && AComponent == dataSet_) SetDataSet(nullptr);
}

void TDataSource::AddLink(TDataLink* link) { links_.push_back(link); }
void TDataSource::RemoveLink(TDataLink* link) { std::erase(links_, link); }

void TDataSource::Dispatch(TDataSet::Event event, int first, int count) {
    // A copy, so a link added or removed by a handler does not disturb the walk. After the links,
    // state and activity changes go to OnStateChange and every other event to OnDataChange.
    const auto links = links_;
    for (TDataLink* l : links) {
        switch (event) {
        case TDataSet::Event::ActiveChanged: l->ActiveChanged(); break;
        case TDataSet::Event::LayoutChanged: l->LayoutChanged(); break;
        case TDataSet::Event::DataSetChanged: l->DataSetChanged(); break;
        case TDataSet::Event::RowsInserted: l->RowsInserted(first, count); break;
        case TDataSet::Event::RowsRemoved: l->RowsRemoved(first, count); break;
        case TDataSet::Event::RecordChanged: l->RecordChanged(first); break;
        case TDataSet::Event::StateChanged: l->StateChanged(); break;
        case TDataSet::Event::RecordMoved: l->RecordMoved(); break;
        case TDataSet::Event::ReadingResumed: l->ReadingResumed(); break;
        }
    }
    if (event == TDataSet::Event::StateChanged || event == TDataSet::Event::ActiveChanged) {
        if (OnStateChange) OnStateChange(this);
    } else if (OnDataChange) {
        OnDataChange(this);
    }
}
