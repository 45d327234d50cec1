#pragma once
// The data-aware framework: fields, the data set with its row cache and states, and the data
// source with the links through which data-aware controls (the grid, the lookup combo) follow a
// data set.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/data/FieldTypes.h"
#include "platform/data/OracleError.h"
#include "platform/data/RowCache.h"
#include "platform/data/RowHandle.h"
#include "platform/data/Value.h"
#include "platform/data/drivers/RowView.h"
#include "platform/vcl/Classes.h"

namespace data {
class BlobReader;
class Connection;
class RowCounter;
// Runs `work`, a read through the connection, and returns when it is over (see TDataSet::SetView).
using WaitForRead = std::function<void(Connection& connection, const std::function<void()>& work)>;

// Rows that a data set reads one after another, in its order.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The next row into `rowId` and `values` (whose cells may be reused); false at the end.
    virtual bool Next(std::string& rowId, std::vector<Value>& values) = 0;
};
}

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;
class TDataSource;
using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;

// ---------------------------------------------------------------------------------------------
// Fields

class TField {
public:
    TField(TDataSet* dataSet, int index, std::string fieldName, TFieldType type, int size);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    virtual const char* ClassName() const noexcept { return "TField"; }

    TDataSet* DataSet() const noexcept { return dataSet_; }
    int Index() const noexcept { return index_; }
    const std::string& FieldName() const noexcept { return fieldName_; }
    TFieldType DataType() const noexcept { return dataType_; }
    // Characters of a character field (0: unbounded); 0 for other types.
    int Size() const noexcept { return size_; }
    bool Required() const noexcept { return required_; }
    void SetRequired(bool value) noexcept { required_ = value; }
    virtual bool IsBlob() const noexcept { return false; }

    // The current record's value.
    bool IsNull() const;
    virtual std::string AsString() const;
    void SetAsString(const std::string& text);
    std::int64_t AsInteger() const;
    void SetAsInteger(std::int64_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    void Clear();

    // Conversions between a cell value of this field and its text; the text form is what the
    // user sees and types. FromText throws EConvertError for a text the type cannot take.
    virtual std::string TextOf(const data::Value& value) const;
    virtual data::Value FromText(const std::string& text) const;

protected:
    data::Value CurrentValue() const;
    void SetCurrentValue(data::Value value);
    void SetDataType(TFieldType type) noexcept { dataType_ = type; }
    // Throws unless the data set is in edit or insert state.
    void CheckEditing() const;

private:
    TDataSet* dataSet_;
    int index_;
    std::string fieldName_;
    TFieldType dataType_;
    int size_;
    bool required_ = false;
};

// Text; an assigned text longer than Size is cut to Size characters. Empty text stays empty
// text: it is not NULL.
class TStringField : public TField {
public:
    TStringField(TDataSet* dataSet, int index, std::string fieldName, int size);
    const char* ClassName() const noexcept override { return "TStringField"; }
    data::Value FromText(const std::string& text) const override;
};

class TIntegerField : public TField {
public:
    TIntegerField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TIntegerField"; }
    data::Value FromText(const std::string& text) const override;
};

class TFloatField : public TField {
public:
    TFloatField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TFloatField"; }
    std::string TextOf(const data::Value& value) const override;
    data::Value FromText(const std::string& text) const override;
};

// Exact decimal, held as decimal text so that no digit is lost on the way to the database and
// back; accepts an optional sign, digits and one decimal point.
class TBCDField : public TField {
public:
    TBCDField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TBCDField"; }
    data::Value FromText(const std::string& text) const override;
};

// Date and time, held as "YYYY-MM-DD HH:MM:SS" and shown as "YYYY/MM/DD HH:MM:SS" (the date alone
// at midnight). Accepts dates separated by '/', '-', '.' or the user's date separator, with or
// without a time separated by ':' or the user's time separator.
class TDateTimeField : public TField {
public:
    TDateTimeField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TDateTimeField"; }
    std::string TextOf(const data::Value& value) const override;
    data::Value FromText(const std::string& text) const override;

protected:
    TDateTimeField(TDataSet* dataSet, int index, std::string fieldName, TFieldType type);
};

// A date column: held as "YYYY-MM-DD", so that a date written back stays a date; a time of day
// other than midnight is kept for databases that store one in a date column.
class TDateField : public TDateTimeField {
public:
    TDateField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TDateField"; }
    data::Value FromText(const std::string& text) const override;
};

// A time of day, held and shown as "HH:MM:SS" (fractions of a second as the database gave them).
class TTimeField : public TDateTimeField {
public:
    TTimeField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TTimeField"; }
    std::string TextOf(const data::Value& value) const override;
    data::Value FromText(const std::string& text) const override;
};

class TBooleanField : public TField {
public:
    TBooleanField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TBooleanField"; }
    std::string TextOf(const data::Value& value) const override;
    data::Value FromText(const std::string& text) const override;
};

// Binary content. The content stays in the database until read; loading a file keeps it in
// memory or, when large, in a private temporary file, and it reaches the database in chunks.
class TBlobField : public TField {
public:
    TBlobField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TBlobField"; }
    bool IsBlob() const noexcept override { return true; }

    // Replaces the content with the whole file; fails (EFOpenError naming the file) when the file
    // is missing or another program holds a lock on it. With `spill` (many files loaded at once),
    // a file nobody writes is held and read where it lies until somebody does, and any other
    // copy goes into that one shared private file (BlobContent::FromFile).
    void LoadFromFile(const std::string& fileName, const data::TransferProgress& progress = {},
                      const std::shared_ptr<data::SharedSpill>& spill = {});
    // Writes the whole content to the file, replacing it (EFCreateError naming the file).
    // A failure or a cancel (progress throwing) leaves an existing file as it was.
    void SaveToFile(const std::string& fileName,
                    const data::TransferProgress& progress = {}) const;
    // Bytes of the current record's content, without reading it.
    std::int64_t BlobSize() const;
    // Reads the content chunk by chunk; `sink` gets each chunk in order.
    void ReadContent(const std::function<void(const char*, std::size_t)>& sink) const;
    // Replaces the content with bytes produced chunk by chunk (`source` returns 0 at the end).
    void WriteContent(const std::function<std::size_t(char*, std::size_t)>& source);

    // The whole content (raw bytes); TextOf gives "(BLOB)" for a content without reading it.
    std::string AsString() const override;
    std::string TextOf(const data::Value& value) const override;
    data::Value FromText(const std::string& text) const override;
};

// Long text (CLOB, LONG).
class TMemoField : public TBlobField {
public:
    TMemoField(TDataSet* dataSet, int index, std::string fieldName);
    const char* ClassName() const noexcept override { return "TMemoField"; }
    // The text in the ANSI code page; TextOf gives "(MEMO)".
    std::string AsString() const override;
    std::string TextOf(const data::Value& value) const override;
    data::Value FromText(const std::string& text) const override;
};

// The fields of an open data set, in select-list order.
class TFields {
public:
    int Count() const noexcept { return static_cast<int>(fields_.size()); }
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    // Case-insensitive; nullptr when there is none.
    TField* FindField(const std::string& fieldName) const;
    // Case-insensitive; throws EDatabaseError naming the field when there is none.
    TField* FieldByName(const std::string& fieldName) const;

    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

private:
    friend class TDataSet;
    const TDataSet* owner_ = nullptr;
    std::vector<std::unique_ptr<TField>> fields_;
};

// ---------------------------------------------------------------------------------------------
// The row cache

namespace data {

// What a data set needs to open: the field definitions of its result.
struct FieldDef {
    std::string name;
    TFieldType type = ftUnknown;
    int size = 0;
    bool required = false;
};

}  // namespace data

// ---------------------------------------------------------------------------------------------
// Data set

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;
    const char* ClassName() const noexcept override { return "TDataSet"; }

    bool Active() const noexcept { return state_ != dsInactive; }
    void SetActive(bool value);
    void Open();
    void Close();
    TDataSetState State() const noexcept { return state_; }

    TFields& Fields() noexcept { return fields_; }
    const TFields& Fields() const noexcept { return fields_; }
    int FieldCount() const noexcept { return fields_.Count(); }
    TField* FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
    TField* FindField(const std::string& name) const { return fields_.FindField(name); }

    // Record operations on the current record.
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // True once a field of the record being edited or inserted was assigned.
    bool Modified() const noexcept { return modified_; }

    // Records held: fetched so far plus appended, without those deleted.
    int RecordCount() const noexcept { return static_cast<int>(rows_.size()); }
    bool IsEmpty() const noexcept { return rows_.empty(); }
    // Current record, 1-based (0 when there is none); moving ends a pending edit first as
    // CheckBrowseMode does.
    int RecNo() const noexcept { return current_ + 1; }
    void SetRecNo(int value);
    // Current record, 0-based (-1 when there is none).
    int CurrentRow() const noexcept { return current_; }
    void SetCurrentRow(int row);

    // A handle on the record `row`, which names its row from now on (see data::RowHandle). Each
    // call makes a handle of its own.
    data::RowHandle Handle(int row);

    // While an apply, a new view or a many-files run goes on, the controls read no rows (a gap
    // that shows, the rows after the last one): their reading would run in the middle of the
    // work, from the event loop that its progress turns, and move the records it works on. The
    // work itself reads as it needs. When the last hold ends, the controls hear that they may
    // read again.
    class ReadingHold {
    public:
        explicit ReadingHold(TDataSet& dataSet) : dataSet_(dataSet) { ++dataSet_.readingHolds_; }
        ~ReadingHold();
        ReadingHold(const ReadingHold&) = delete;
        ReadingHold& operator=(const ReadingHold&) = delete;

    private:
        TDataSet& dataSet_;
    };
    bool ReadingHeld() const noexcept { return readingHolds_ > 0; }

    // Lazy fetching: rows come from the database as they are asked for.
    bool CanFetchMore() const;
    int FetchMore(int count);
    // Every row, the gaps' too.
    void FetchAll();

    // Rows not read yet between rows held. A find that reaches far ahead reads the match and
    // what follows it, and the rows it passed over stand as one placeholder record, a gap, until
    // they are wanted. A gap shows nothing (every cell NULL) and cannot be edited or deleted.
    bool IsGap(int row) const noexcept;
    // The first gap at `row` or after it; -1 when there is none.
    int NextGap(int row) const noexcept;
    // Reads up to `count` of the rows that the gap at `row` stands for into its place, before it;
    // the gap goes once its last row came. A current record on the gap moves to the first row
    // read. Returns the number of rows read.
    int ReadGap(int row, int count);

    // Per-row reading for data-aware controls, without moving the current record. The current
    // record shows its edit buffer while it is edited or inserted.
    std::string DisplayText(int row, int field) const;
    bool IsNull(int row, int field) const;
    std::int64_t BlobSize(int row, int field) const;
    data::Value CellValue(int row, int field) const;
    data::RowOp RowStatus(int row) const;

    // The order and the conditions the rows are shown in (field indexes). Setting them reads the
    // rows anew, and every change not yet applied stays: a changed row shows its change wherever
    // it now stands, or, when the conditions leave it out, waits unseen and is still applied;
    // appended rows follow the first rows read; deleted rows stay away. A record being edited is
    // posted or cancelled first. When the rows cannot be read anew, nothing changes.
    // The read may take long (a sort of a large table): `wait` runs it, given the connection and
    // the work, and may run it on another thread and throw EAbort when the user stops it (see
    // data::StoppableCall); the rows held so far meanwhile stay and nothing more is fetched. Without
    // it the read runs here.
    const data::RowView& View() const noexcept { return view_; }
    void SetView(data::RowView view, const data::WaitForRead& wait = {});
    // The record (0-based) after `from` (before it when not `forward`) in which one of `fields`
    // shows `text` (ANSI code page), folded as filters fold it; -1 when there is none. Here among
    // the records held, and the rows of the gaps it passes, which are read for it; a data set over
    // a database also searches the rows not read yet.
    virtual int FindRecord(const std::string& text, const std::vector<int>& fields, int from, bool forward);
    // Counts in the background the rows the view's conditions let through (with `filtered`) or
    // all rows; nullptr when the data set cannot.
    virtual std::unique_ptr<data::RowCounter> StartCount(bool filtered) const;
    // Changed rows that the view's conditions leave out (they are applied all the same).
    int HiddenChanges() const noexcept { return static_cast<int>(hiddenChanges_.size()); }

    // Cached updates.
    bool CachedUpdates() const noexcept { return cachedUpdates_; }
    virtual void SetCachedUpdates(bool value);
    bool UpdatesPending() const;
    // Read-only when set so, or when the open rows cannot be written at all.
    bool ReadOnly() const noexcept { return readOnly_ || !readOnlyReason_.empty(); }
    void SetReadOnly(bool value);
    // Why the open rows cannot be written (the table gives no way to name one row, or belongs
    // to the database itself); empty when they can.
    const std::string& ReadOnlyReason() const noexcept { return readOnlyReason_; }

    // Counted suspension of the data-aware controls; one full refresh follows the last Enable.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const noexcept { return disableCount_ > 0; }

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;

    // Streams of BLOB cells (used by TBlobField).
    std::unique_ptr<data::BlobReader> OpenBlobReader(int row, int field) const;
    // Streams of `field` in several rows whose values are in the database, opened in one trip
    // where the database allows, each holding at most `window` bytes until it is read further;
    // in `rows`' order, null for a row to open alone (OpenBlobReader then says what is wrong).
    std::vector<std::unique_ptr<data::BlobReader>> OpenBlobReaders(const std::vector<int>& rows, int field,
                                                                   std::int64_t window) const;

protected:
    // What a concrete data set supplies.
    virtual std::vector<data::FieldDef> DoOpen() = 0;           // runs the query
    void SetReadOnlyReason(std::string why) { readOnlyReason_ = std::move(why); }
    virtual void DoClose() = 0;                                // drops the cursor
    virtual bool DoCanFetch() const = 0;
    // The next row into `rowId` and `values` (whose cells may be reused); false at the end.
    virtual bool DoFetch(std::string& rowId, std::vector<data::Value>& values) = 0;
    // Called before a fetched row with no change waiting is edited or deleted: lock it, re-read
    // it (the values go into `row`).
    virtual void DoPrepareEdit(data::RowData& row, bool forDelete) = 0;
    virtual std::unique_ptr<data::BlobReader> DoOpenBlob(const data::CachedRow& row, int field) const = 0;
    // Several at once; nothing (each is opened alone) unless the data set can do better.
    virtual std::vector<std::unique_ptr<data::BlobReader>> DoOpenBlobs(const std::vector<const data::CachedRow*>& rows,
                                                                       int field, std::int64_t window) const;
    // Reads the rows anew under `view`, with the same fields; the rows held so far stay until it
    // succeeds. Whatever of it talks to the database goes through `wait` when there is one.
    virtual void DoReopen(const data::RowView& view, const data::WaitForRead& wait);
    // Called after the data set let go of what it held for writing (a cancelled edit or insert,
    // dropped changes, a close), so that what was taken for it can go too.
    virtual void DoChangesDropped() {}

    // Cache access for concrete data sets.
    std::vector<data::CachedRow>& Rows() noexcept { return rows_; }
    const std::vector<data::CachedRow>& Rows() const noexcept { return rows_; }
    std::vector<data::CachedRow>& DeletedRows() noexcept { return deleted_; }
    // Changed rows that the view leaves out, by row identifier.
    std::unordered_map<std::string, data::CachedRow>& HiddenRows() noexcept { return hiddenChanges_; }
    const std::unordered_map<std::string, data::CachedRow>& HiddenRows() const noexcept { return hiddenChanges_; }
    // Keeps the blocks of rows packed elsewhere that are now put into the cache.
    void AdoptRows(data::RowArena&& arena) { arena_.Adopt(std::move(arena)); }
    // True for a row deleted here and not applied yet.
    bool IsDeleted(const std::string& rowId) const;
    // Puts a gap after the records held, whose rows `source` reads; returns its record.
    int OpenGap(std::unique_ptr<data::RowSource> source);
    // Gives up the rows of every gap (they can no longer be read); their records go.
    void DropGaps();
    // Removes the records whose rows `gone` picks; the gaps and the handles follow.
    void RemoveRecords(const std::function<bool(const data::CachedRow&)>& gone);
    // Ends the edit or insert state: a record with changes is posted (BeforePost runs), one
    // without is cancelled (an untouched new record goes away).
    void CheckBrowseMode();
    // Tells the controls that the rows were replaced (after an apply).
    void NotifyDataSetChanged();
    void ClearCache();

    // Runs `work` under the busy cursor when the data set has one and a GUI runs.
    virtual TCursor BusyCursor() const { return crDefault; }

private:
    friend class TField;
    friend class TDataSource;
    enum class Event { ActiveChanged, LayoutChanged, DataSetChanged, RowsInserted, RowsRemoved,
                       RecordChanged, StateChanged, RecordMoved, ReadingResumed };

    void CheckActive() const;
    void CheckCanModify() const;
    void CheckBrowse(const char* operation) const;
    void CheckRow(int row) const;
    // CheckRow, and the row must have been read (not a gap).
    void CheckReadRow(int row) const;
    const data::CachedRow& RowAt(int row) const;
    // The row just read by DoFetch or a gap's source, into `into`; false when it stays away (a
    // deleted one). A changed row that the view had left out comes back with its change.
    bool TakeFetched(std::vector<data::CachedRow>& into);
    // The edit buffer's cell; throws unless the data set is in edit or insert state.
    data::Value& EditValue(int field);
    void FieldChanged();
    void SetState(TDataSetState state);
    void Notify(Event event, int first = -1, int count = 0);
    void CheckRequiredFields() const;
    void BuildFields(const std::vector<data::FieldDef>& defs);
    void AttachSource(TDataSource* source);
    void DetachSource(TDataSource* source);

    TDataSetState state_ = dsInactive;
    TFields fields_;
    std::vector<data::CachedRow> rows_;
    std::vector<data::CachedRow> deleted_;
    data::RowView view_;
    bool reopening_ = false;  // SetView reads the rows anew: nothing else is fetched meanwhile
    std::unordered_map<std::string, data::CachedRow> hiddenChanges_;  // changed rows the view left out so far
    std::unordered_set<std::string> deletedIds_;  // rows to leave out when read anew
    struct Gap {
        int row;                          // its record
        std::unique_ptr<data::RowSource> source;
    };
    std::vector<Gap> gaps_;  // in the order of their records
    std::vector<Gap>::iterator GapAt(int row);
    // Reads all rows of the gap at `row`; returns their number.
    int ReadWholeGap(int row);
    // Whether a long-text cell holds `wanted` (folded for searching), read from the database
    // window by window when the cache holds only its start.
    bool MemoContains(int row, int field, const data::Value& cell, const std::string& wanted) const;
    // The gaps and the handles follow the records: `count` records came at `at`; the record `at`
    // went.
    void RecordsInserted(int at, int count) noexcept;
    void RecordRemoved(int at) noexcept;
    // Calls `f` with the place of each handle still held.
    template <class F>
    void ForEachPlace(F&& f);
    // Handles that wait for their rows (since a new view) find them among the `count` records
    // from `first`, just read.
    void FindWaitingHandles(int first, int count);
    std::vector<std::weak_ptr<data::RowPlace>> places_;  // of the handles given out
    std::size_t placesKept_ = 64;                        // places_ after the last clean-up
    int readingHolds_ = 0;
    data::RowArena arena_;  // the packed rows of rows_; emptied with the cache
    std::string fetchedId_;  // what DoFetch fills, kept so that its cells' buffers are reused
    std::vector<data::Value> fetched_;
    std::vector<data::Value> editBuffer_;
    int current_ = -1;
    bool cachedUpdates_ = false;
    bool readOnly_ = false;
    std::string readOnlyReason_;
    bool modified_ = false;
    int disableCount_ = 0;
    unsigned suppressed_ = 0;  // events held back while the controls are disabled
    std::vector<TDataSource*> sources_;
};

// ---------------------------------------------------------------------------------------------
// Data source and links

// What a data-aware control hears from the data set behind its data source. All calls come
// after the change happened; a control keeps its own row count and compares.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const noexcept { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}                 // opened or closed
    virtual void LayoutChanged() {}                 // fields rebuilt
    virtual void DataSetChanged() {}                // anything may have changed: refresh all
    virtual void RowsInserted(int /*first*/, int /*count*/) {}  // fetched or appended rows
    virtual void RowsRemoved(int /*first*/, int /*count*/) {}   // deleted or cancelled rows
    virtual void RecordChanged(int /*row*/) {}      // one row's values
    virtual void StateChanged() {}                  // browse / edit / insert
    virtual void RecordMoved() {}                   // the current record moved
    virtual void ReadingResumed() {}                // the last ReadingHold ended

private:
    TDataSource* source_ = nullptr;
};

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;
    const char* ClassName() const noexcept override { return "TDataSource"; }

    TDataSet* DataSet() const noexcept { return dataSet_; }
    virtual void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const noexcept { return dataSet_ ? dataSet_->State() : dsInactive; }

    TNotifyEvent OnStateChange, OnDataChange;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void Dispatch(TDataSet::Event event, int first, int count);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};
