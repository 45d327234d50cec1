// The data set over a session: opening, lazy fetching, row locks on edit and the two-phase
// write of the cache that the session's apply drives.

#include "platform/data/OracleData.h"

#include "platform/data/BusyCursor.h"
#include "platform/data/DataTexts.h"
#include "platform/data/drivers/Driver.h"
#include "platform/data/drivers/RowCounter.h"
#include "platform/win32/CodePage.h"

std::string TSQLStrings::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

void TSQLStrings::SetText(const std::string& text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
}

TOracleDataSet::TOracleDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TOracleDataSet::~TOracleDataSet() {
    fetch_ = {};
    ClearCache();  // the gaps' cursors too, while the session is there
    if (session_) session_->Unregister(this);
}

void TOracleDataSet::SetSession(TOracleSession* session) {
    if (session_ == session) return;
    if (session_) session_->Unregister(this);
    session_ = session;
    if (session_) session_->Register(this);
}

void TOracleDataSet::SetQBEMode(bool value) { qbeMode_ = value; }

void TOracleDataSet::SetCachedUpdates(bool value) { TDataSet::SetCachedUpdates(value); }

data::Connection& TOracleDataSet::Conn() const {
    CheckSameConnection();
    return session_->Connection();
}

void TOracleDataSet::CheckSameConnection() const {
    if (!session_) throw EDatabaseError(data::texts::Format(data::texts::kNoSession, Name()));
    if (session_->Connected() && session_->ConnectionSerial() != openedOn_)
        throw EDatabaseError(data::texts::Format(data::texts::kOtherConnection));
}

void TOracleDataSet::RaiseTranslated(const EOracleError& error) {
    std::string msg = error.Message();
    char action = 'E';
    if (OnTranslateMessage) OnTranslateMessage(this, error.ErrorCode(), error.ConstraintName(), action, msg);
    // Whatever the message became, the line naming who holds the row follows it.
    if (!error.Detail().holder.empty()) msg += "\n" + error.Detail().holder;
    throw EOracleError(error.ErrorCode(), std::move(msg), error.Detail());
}

template <class F>
auto TOracleDataSet::Translated(F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const EOracleError& e) {
        RaiseTranslated(e);
    }
}

std::vector<data::FieldDef> TOracleDataSet::DoOpen() {
    if (!session_) throw EDatabaseError(data::texts::Format(data::texts::kNoSession, Name()));
    data::Connection& conn = session_->Connection();
    const std::string sql = sql_.Text();
    if (sql.find_first_not_of(" \t\r\n") == std::string::npos)
        throw EDatabaseError(data::texts::Format(data::texts::kEmptySql, Name()));
    std::unique_ptr<data::Cursor> cursor = Translated([&] { return conn.OpenCursor(win32::AnsiToUtf8(sql)); });
    const std::string readOnlyWhy = cursor->ReadOnlyReason();
    if (CachedUpdates() && !cursor->HasRowId() && readOnlyWhy.empty())
        throw EDatabaseError(data::texts::Format(data::texts::kNoRowId));
    SetReadOnlyReason(readOnlyWhy);
    columns_ = cursor->Columns();
    table_ = cursor->Table();
    addressOrder_ = cursor->InAddressOrder();
    fetch_ = {};
    fetch_.cursor = std::move(cursor);
    openedOn_ = session_->ConnectionSerial();
    std::vector<data::FieldDef> defs;
    for (const data::ColumnDesc& c : columns_)
        defs.push_back(data::FieldDef{win32::Utf8ToAnsi(c.name), c.type, c.size, c.notNull});
    return defs;
}

void TOracleDataSet::DoClose() {
    fetch_ = {};
    columns_.clear();
    table_.clear();
}

bool TOracleDataSet::DoCanFetch() const { return fetch_.cursor != nullptr || !fetch_.ahead.empty(); }

void TOracleDataSet::DoReopen(const data::RowView& view, const data::WaitForRead& wait) {
    data::Connection& conn = Conn();
    if (table_.empty()) throw EDatabaseError(data::texts::Format(data::texts::kViewNeedsOneTable));
    data::RowView first = view;
    if (!view.order.empty()) first.limit = kFirstPage;  // rows in the table's order stream as they are
    const std::string sql = win32::AnsiToUtf8(sql_.Text());
    std::unique_ptr<data::Cursor> cursor;
    std::deque<ReadRow> ahead;
    // Only the connection and these locals are touched: `wait` may run it on another thread.
    auto read = [&] {
        cursor = conn.OpenCursor(sql, first);
        for (ReadRow row; ahead.size() < static_cast<std::size_t>(kFirstPage) && cursor->Next(row.rowId, row.values);)
            ahead.push_back(std::move(row));
    };
    Translated([&] { wait ? wait(conn, read) : read(); });
    if (cursor->Columns().size() != columns_.size())
        throw EDatabaseError(data::texts::Format(data::texts::kTableReshaped));
    addressOrder_ = cursor->InAddressOrder();
    fetch_ = {};
    fetch_.view = view;
    fetch_.cursor = std::move(cursor);
    fetch_.ahead = std::move(ahead);
    fetch_.pageLimit = first.limit;
}

bool TOracleDataSet::DoFetch(std::string& rowId, std::vector<data::Value>& values) {
    return ReadFrom(fetch_, rowId, values);
}

void TOracleDataSet::OpenStream(Stream& stream) {
    data::Connection& conn = Conn();
    std::unique_ptr<data::Cursor> cursor =
        Translated([&] { return conn.OpenCursor(win32::AnsiToUtf8(sql_.Text()), stream.view); });
    if (cursor->Columns().size() != columns_.size())
        throw EDatabaseError(data::texts::Format(data::texts::kTableReshaped));
    stream.cursor = std::move(cursor);
}

bool TOracleDataSet::ReadFrom(Stream& stream, std::string& rowId, std::vector<data::Value>& values) {
    bool got = !stream.ahead.empty();
    if (got) {
        rowId = std::move(stream.ahead.front().rowId);
        values = std::move(stream.ahead.front().values);
        stream.ahead.pop_front();
    } else if (stream.cursor) {
        got = Translated([&] { return stream.cursor->Next(rowId, values); });
        if (!got && stream.pageLimit > 0 && stream.pageRows == stream.pageLimit) {
            // The first page is through: the rest are the rows after its last one. (A database
            // that cannot limit the rows gave them all.)
            stream.view.after = stream.last;
            stream.pageLimit = 0;
            OpenStream(stream);
            got = Translated([&] { return stream.cursor->Next(rowId, values); });
        }
        if (!got) stream.cursor.reset();
    }
    if (got) {
        ++stream.pageRows;
        PlaceOf(stream.view, rowId, values, stream.last);
        stream.any = true;
    }
    return got;
}

void TOracleDataSet::PlaceOf(const data::RowView& view, const std::string& rowId, const std::vector<data::Value>& values,
                             data::RowPosition& at) const {
    at.rowId = rowId;
    at.keys.clear();
    for (const data::SortKey& k : view.order)
        at.keys.push_back(data::SortKeyOf(values.at(k.column), data::ComparedBySize(columns_.at(k.column))));
}

bool TOracleDataSet::PlacesCanBeNamed() const { return !table_.empty() && (!View().order.empty() || addressOrder_); }

// The rows of a gap: those after the last row read before it and before the match read after it,
// read when they are wanted with a statement of their own, so that they are exactly the rows
// between the two whatever was written since.
class TOracleDataSet::GapRows final : public data::RowSource {
public:
    GapRows(TOracleDataSet& owner, data::RowView view) : owner_(owner) { stream_.view = std::move(view); }
    bool Next(std::string& rowId, std::vector<data::Value>& values) override {
        if (!opened_) {
            owner_.OpenStream(stream_);
            opened_ = true;
        }
        return owner_.ReadFrom(stream_, rowId, values);
    }

private:
    TOracleDataSet& owner_;
    Stream stream_;
    bool opened_ = false;
};

int TOracleDataSet::FindRecord(const std::string& text, const std::vector<int>& fields, int from, bool forward) {
    const int held = TDataSet::FindRecord(text, fields, from, forward);
    if (held >= 0 || !forward || text.empty() || fields.empty()) return held;
    if (!CanFetchMore()) return -1;
    CheckBrowseMode();
    return PlacesCanBeNamed() ? FindAhead(text, fields) : FindByReadingUpTo(text, fields);
}

int TOracleDataSet::FindAhead(const std::string& text, const std::vector<int>& fields) {
    data::RowView search = View();
    search.find = win32::AnsiToUtf8(text);
    for (int f : fields) search.findColumns.push_back(static_cast<std::size_t>(f));
    search.limit = kFindBatch;
    if (fetch_.any) search.after = fetch_.last;
    data::Connection& conn = Conn();
    const std::string sql = win32::AnsiToUtf8(sql_.Text());
    ReadRow match;
    {
        data::BusyCursor busy{BusyCursor()};
        // A row deleted here and not applied yet is no match; the search goes on after it.
        for (bool more = true; match.rowId.empty() && more;) {
            std::unique_ptr<data::Cursor> found = Translated([&] { return conn.OpenCursor(sql, search); });
            std::int64_t count = 0;
            ReadRow row;
            while (Translated([&] { return found->Next(row.rowId, row.values); })) {
                ++count;
                PlaceOf(search, row.rowId, row.values, search.after.emplace());
                if (!IsDeleted(row.rowId)) {
                    match = std::move(row);
                    break;
                }
            }
            more = count == kFindBatch;
        }
    }
    if (match.rowId.empty()) return -1;

    // A match close by: the rows up to it are read, as scrolling would read them.
    for (int read = 0; read < kReadUpToMatch && CanFetchMore();) {
        const int first = RecordCount();
        const int got = FetchMore(256);
        if (got == 0) break;
        read += got;
        for (int row = first; row < RecordCount(); ++row)
            if (Rows()[static_cast<std::size_t>(row)].RowId() == match.rowId) return row;
    }
    // Further away (or not among the rows this read sees, being written since): the rows before it
    // stand as a gap, and reading goes on from the match.
    data::RowView between = View();
    between.scanned = between.order.empty();  // unsorted, the table is scanned in address order
    if (fetch_.any) between.after = fetch_.last;
    PlaceOf(between, match.rowId, match.values, between.before.emplace());
    Stream fromMatch;
    fromMatch.view = View();
    fromMatch.view.scanned = between.scanned;
    fromMatch.view.after = between.before;
    OpenStream(fromMatch);
    OpenGap(std::make_unique<GapRows>(*this, std::move(between)));
    fetch_ = std::move(fromMatch);
    fetch_.ahead.push_back(std::move(match));
    return FetchMore(1) == 1 ? RecordCount() - 1 : -1;
}

int TOracleDataSet::FindByReadingUpTo(const std::string& text, const std::vector<int>& fields) {
    // The database finds the first match among the rows not read yet, in the same order, and the
    // rows are read up to it.
    data::RowView search = View();
    search.find = win32::AnsiToUtf8(text);
    for (int f : fields) search.findColumns.push_back(static_cast<std::size_t>(f));
    data::Connection& conn = Conn();
    std::unordered_set<std::string> read;
    for (const data::CachedRow& row : Rows()) read.insert(row.RowId());
    std::string target;
    {
        data::BusyCursor busy{BusyCursor()};
        std::unique_ptr<data::Cursor> found =
            Translated([&] { return conn.OpenCursor(win32::AnsiToUtf8(sql_.Text()), search); });
        std::string rowId;
        std::vector<data::Value> values;
        while (Translated([&] { return found->Next(rowId, values); }))
            if (!read.count(rowId) && !IsDeleted(rowId)) {
                target = rowId;
                break;
            }
    }
    if (target.empty()) return -1;
    for (int first = RecordCount(); CanFetchMore(); first = RecordCount()) {
        if (FetchMore(1024) == 0) break;
        for (int row = first; row < RecordCount(); ++row)
            if (Rows()[static_cast<std::size_t>(row)].RowId() == target) return row;
    }
    return -1;
}

std::unique_ptr<data::RowCounter> TOracleDataSet::StartCount(bool filtered) const {
    data::RowView view;
    if (filtered) view.filters = View().filters;
    // The count has a connection of its own: it takes only what this one was opened with, which
    // it may while another thread works on this one.
    CheckSameConnection();
    return std::make_unique<data::RowCounter>(session_->ConnectedWith(), win32::AnsiToUtf8(sql_.Text()), columns_,
                                              std::move(view));
}

std::int64_t TOracleDataSet::PendingBlobBytes() const {
    std::int64_t bytes = 0;
    std::vector<const data::CachedRow*> pending;
    for (const data::CachedRow& cached : Rows()) pending.push_back(&cached);
    for (const auto& [id, cached] : HiddenRows()) pending.push_back(&cached);
    for (const data::CachedRow* cachedRow : pending) {
        const data::RowData* row = cachedRow->Unpacked();
        if (!row || (row->op != data::RowOp::Modified && row->op != data::RowOp::Inserted)) continue;
        for (const data::Value& v : row->values) {
            if (auto b = std::get_if<data::BlobPtr>(&v); b != nullptr && *b) bytes += (*b)->Size();
        }
    }
    return bytes;
}

void TOracleDataSet::StopFetching() noexcept {
    fetch_ = {};
    try {
        DropGaps();
    } catch (...) {
        // The controls refresh with the data set's next change; the rows held stay.
    }
}

void TOracleDataSet::ReadExisting(data::Connection& conn, const std::string& rowId,
                                  std::vector<data::Value>& values) {
    if (!conn.ReadRow(table_, rowId, columns_, values))
        throw EOracleError(0, data::texts::Format(data::texts::kRowVanished));
}

void TOracleDataSet::CheckStillHolds(data::Connection& conn, const data::RowData& row,
                                     const std::vector<data::Value>& expected) {
    // Only the columns of the updated table are read; the others keep the expected values.
    std::vector<data::Value> now = expected;
    ReadExisting(conn, row.rowId, now);
    if (now != expected) throw EOracleError(data::kOraRowLocked, data::texts::Format(data::texts::kRowChanged));
}

void TOracleDataSet::DoPrepareEdit(data::RowData& row, bool forDelete) {
    if (table_.empty()) throw EDatabaseError(data::texts::Format(data::texts::kNoRowId));
    data::Connection& conn = Conn();
    try {
        Translated([&] {
            if (lockingMode_ == lmLockImmediate) conn.LockRow(table_, row.rowId);
            if (forDelete) {
                // A deletion is meant for the row as the user sees it; a row that someone else
                // changed or replaced in the meantime is not that row.
                CheckStillHolds(conn, row, row.values);
                return;
            }
            if (!(refreshOptions_ & roBeforeEdit)) return;
            std::vector<data::Value> values = row.values;
            ReadExisting(conn, row.rowId, values);
            row.values = std::move(values);
        });
    } catch (...) {
        // A lock taken for an edit that does not start is of no use to anyone.
        session_->ReleaseIdleTransaction();
        throw;
    }
}

std::unique_ptr<data::BlobReader> TOracleDataSet::DoOpenBlob(const data::CachedRow& row, int field) const {
    const data::ColumnDesc& c = columns_.at(static_cast<std::size_t>(field));
    data::Connection& conn = Conn();
    try {
        return conn.OpenBlob(c.table.empty() ? table_ : c.table, c.column.empty() ? c.name : c.column, row.RowId());
    } catch (const EOracleError& e) {
        const_cast<TOracleDataSet*>(this)->RaiseTranslated(e);
    }
}

std::vector<std::unique_ptr<data::BlobReader>> TOracleDataSet::DoOpenBlobs(
    const std::vector<const data::CachedRow*>& rows, int field, std::int64_t window) const {
    const data::ColumnDesc& c = columns_.at(static_cast<std::size_t>(field));
    std::vector<std::string> ids;
    for (const data::CachedRow* row : rows) ids.push_back(row->RowId());
    data::Connection& conn = Conn();
    try {
        return conn.OpenBlobs(c.table.empty() ? table_ : c.table, c.column.empty() ? c.name : c.column, ids, window);
    } catch (const EOracleError& e) {
        const_cast<TOracleDataSet*>(this)->RaiseTranslated(e);
    }
}

std::unique_ptr<TOracleDataSet::ApplyResult> TOracleDataSet::WriteCache() {
    auto result = std::make_unique<ApplyResult>();
    if (!Active() || !UpdatesPending()) return result;
    data::Connection& conn = Conn();
    auto& rows = Rows();

    // Columns of the updated table, with the value as the database should get it.
    auto columnValues = [&](const data::RowData& row, bool changedOnly) {
        data::ColumnValues out;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const data::ColumnDesc& c = columns_[i];
            if (c.column.empty() || c.table != table_) continue;
            const data::Value& v = row.values[i];
            if (changedOnly ? v == row.original[i] : data::IsNullValue(v)) continue;
            data::Value put = v;
            // Long text that fits in memory goes in as text, so the column keeps its kind.
            if (auto b = std::get_if<data::BlobPtr>(&v); b && c.type == ftMemo &&
                                                          (*b)->Size() <= data::BlobContent::kMemoryThreshold)
                put = (*b)->ReadAll();
            out.emplace_back(c.column, std::move(put));
        }
        return out;
    };

    // A row is written only while it still holds what it held when the user took it up. Where
    // the database has row locks this holds already, unless the locks went with a transaction
    // that ended (a failed commit, a new connection); where it has none, this is the check.
    auto claim = [&](const data::RowData& row) {
        conn.LockRow(table_, row.rowId);
        CheckStillHolds(conn, row, row.original);
    };
    // Appended rows go in batches of consecutive ones, which a driver may send without waiting
    // for each; each is then re-read (defaults, triggers, the new identifier) like an update.
    struct Inserts {
        std::vector<std::size_t> at;
        std::vector<data::ColumnValues> values;
        std::vector<std::vector<data::Value>> after;
    } inserts;
    auto writeInserts = [&] {
        if (inserts.at.empty()) return;
        const std::vector<std::string> ids = conn.InsertRows(
            table_, inserts.values, (refreshOptions_ & roAfterInsert) ? &columns_ : nullptr, inserts.after);
        for (std::size_t k = 0; k < ids.size(); ++k)
            result->rows.emplace_back(inserts.at[k], data::CachedRow::Packed(result->arena, ids[k], inserts.after[k]));
        inserts = {};
    };
    std::vector<data::Value> after;
    Translated([&] {
        for (const data::CachedRow& row : DeletedRows()) {
            claim(*row.Unpacked());
            conn.DeleteRow(table_, row.Unpacked()->rowId);
        }
        data::RowData unpacked;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const data::RowOp op = rows[i].Op();
            if (op != data::RowOp::Modified && op != data::RowOp::Inserted) continue;
            const data::RowData* held = rows[i].Unpacked();
            if (!held) rows[i].CopyTo(unpacked);
            const data::RowData& row = held ? *held : unpacked;
            if (row.op == data::RowOp::Inserted) {
                inserts.at.push_back(i);
                inserts.values.push_back(columnValues(row, false));
                inserts.after.push_back(row.values);
                if (inserts.at.size() == kInsertBatch) writeInserts();
                continue;
            }
            writeInserts();
            claim(row);
            const std::string rowId = conn.UpdateRow(table_, row.rowId, columnValues(row, true));
            after = row.values;
            // Re-read what the database made of the row: defaults, triggers, the new identifier.
            if (refreshOptions_ & roAfterUpdate) ReadExisting(conn, rowId, after);
            // Written rows are as good as fetched ones: packed, unless they hold a loaded content.
            result->rows.emplace_back(i, data::CachedRow::Packed(result->arena, rowId, after));
        }
        writeInserts();
        // Changed rows that the view leaves out are written all the same; they are read anew
        // when a view shows them again.
        for (const auto& [id, cached] : HiddenRows()) {
            const data::RowData& row = *cached.Unpacked();
            claim(row);
            conn.UpdateRow(table_, row.rowId, columnValues(row, true));
        }
    });
    return result;
}

void TOracleDataSet::CommitCache(std::unique_ptr<ApplyResult> result) {
    if (!Active()) return;
    auto& rows = Rows();
    for (auto& [index, row] : result->rows) rows[index] = std::move(row);
    AdoptRows(std::move(result->arena));
    CommitUpdates();
}

void TOracleDataSet::CommitUpdates() {
    for (data::CachedRow& cached : Rows()) {
        if (cached.Op() == data::RowOp::None) continue;
        cached.SetOp(data::RowOp::None);
        if (cached.Unpacked()) cached.Data().original.clear();
    }
    DeletedRows().clear();
    HiddenRows().clear();
    NotifyDataSetChanged();
}

void TOracleDataSet::CancelUpdates() {
    if (!Active()) return;
    if (State() == dsEdit || State() == dsInsert) Cancel();
    RemoveRecords([](const data::CachedRow& r) { return r.Op() == data::RowOp::Inserted; });
    auto& rows = Rows();
    auto restore = [](data::CachedRow& cached) {
        if (cached.Op() == data::RowOp::None) return;
        data::RowData& row = cached.Data();
        if (row.op != data::RowOp::None && !row.original.empty()) row.values = std::move(row.original);
        row.original.clear();
        row.op = data::RowOp::None;
    };
    for (data::CachedRow& row : rows) restore(row);
    for (data::CachedRow& row : DeletedRows()) {
        restore(row);
        rows.push_back(std::move(row));
    }
    DeletedRows().clear();
    HiddenRows().clear();
    NotifyDataSetChanged();
    DoChangesDropped();
}

void TOracleDataSet::DoChangesDropped() {
    if (session_ && session_->ConnectionSerial() == openedOn_) session_->ReleaseIdleTransaction();
}
