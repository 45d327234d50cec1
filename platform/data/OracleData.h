#pragma once
// The data set over a session: a query as lines of text, cached updates written back through the
// row identifier, row locks on edit, and the error-text event.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/Oracle.h"

namespace data {
class Cursor;
class RowCounter;
struct ColumnDesc;
}

// Statement text as a list of lines.
class TSQLStrings {
public:
    void Clear() { lines_.clear(); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    int Count() const noexcept { return static_cast<int>(lines_.size()); }
    const std::string& Strings(int index) const { return lines_.at(static_cast<size_t>(index)); }
    const std::string& operator[](int index) const { return Strings(index); }
    // The lines joined by line feeds.
    std::string Text() const;
    void SetText(const std::string& text);

private:
    std::vector<std::string> lines_;
};

enum TLockingMode { lmLockImmediate, lmCheckImmediate, lmLockDelayed, lmNone };

enum TRefreshOption : unsigned {
    roBeforeEdit = 1u << 0,
    roAfterInsert = 1u << 1,
    roAfterUpdate = 1u << 2,
    roAllFields = 1u << 3,
};
using TRefreshOptions = unsigned;

struct TOracleDictionary {
    bool EnforceConstraints = false;
    bool RangeValues = false;
};

class TOracleDataSet;
// Called for every database error before it is raised; Msg holds the text and may be replaced.
using TTranslateMessageEvent = std::function<void(TOracleDataSet* Sender, int ErrorCode,
                                                  const std::string& ConstraintName, char& Action,
                                                  std::string& Msg)>;

class TOracleDataSet : public TDataSet {
public:
    explicit TOracleDataSet(TComponent* AOwner);
    ~TOracleDataSet() override;
    const char* ClassName() const noexcept override { return "TOracleDataSet"; }

    TSQLStrings& SQL() noexcept { return sql_; }
    const TSQLStrings& SQL() const noexcept { return sql_; }

    TOracleSession* Session() const noexcept { return session_; }
    void SetSession(TOracleSession* session);

    TCursor Cursor() const noexcept { return cursor_; }
    virtual void SetCursor(TCursor value) noexcept { cursor_ = value; }
    TLockingMode LockingMode() const noexcept { return lockingMode_; }
    void SetLockingMode(TLockingMode value) noexcept { lockingMode_ = value; }
    TRefreshOptions RefreshOptions() const noexcept { return refreshOptions_; }
    void SetRefreshOptions(TRefreshOptions value) noexcept { refreshOptions_ = value; }
    TOracleDictionary& OracleDictionary() noexcept { return dictionary_; }
    const TOracleDictionary& OracleDictionary() const noexcept { return dictionary_; }
    bool DesignActivation() const noexcept { return designActivation_; }
    void SetDesignActivation(bool value) noexcept { designActivation_ = value; }
    bool QBEMode() const noexcept { return qbeMode_; }
    virtual void SetQBEMode(bool value);
    void SetCachedUpdates(bool value) override;

    TTranslateMessageEvent OnTranslateMessage;

    // The table that changes are written to; empty when the query has no row identifier.
    const std::string& UpdatingTable() const noexcept { return table_; }

    // Write phase of an apply (the session drives it): writes the cache through the connection
    // and re-reads the written rows; nothing of the cache changes yet. Returns what CommitCache
    // then puts into place.
    struct ApplyResult {
        data::RowArena arena;  // holds the packed rows below
        std::vector<std::pair<std::size_t, data::CachedRow>> rows;  // index in the cache, row after
    };
    std::unique_ptr<ApplyResult> WriteCache();
    void CommitCache(std::unique_ptr<ApplyResult> result);
    // Empties the cache as if it had been applied (CommitUpdates) or drops all changes.
    void CommitUpdates();
    void CancelUpdates();

    // Bytes of the BLOB contents that the next apply writes.
    std::int64_t PendingBlobBytes() const;
    // Gives up the rows still to be fetched (their connection is gone); the fetched ones stay.
    void StopFetching() noexcept;
    // Throws unless the session's connection is the one this data set's rows came from: rows of
    // one database are never locked, re-read or written through another.
    void CheckSameConnection() const;

    // Forward, the rows not read yet are searched in the database and read up to the match.
    int FindRecord(const std::string& text, const std::vector<int>& fields, int from, bool forward) override;
    // On a connection of its own.
    std::unique_ptr<data::RowCounter> StartCount(bool filtered) const override;

    // Raises a database error after OnTranslateMessage had its say.
    [[noreturn]] void RaiseTranslated(const EOracleError& error);

protected:
    std::vector<data::FieldDef> DoOpen() override;
    void DoClose() override;
    void DoReopen(const data::RowView& view, const data::WaitForRead& wait) override;
    bool DoCanFetch() const override;
    bool DoFetch(std::string& rowId, std::vector<data::Value>& values) override;
    void DoPrepareEdit(data::RowData& row, bool forDelete) override;
    std::unique_ptr<data::BlobReader> DoOpenBlob(const data::CachedRow& row, int field) const override;
    std::vector<std::unique_ptr<data::BlobReader>> DoOpenBlobs(const std::vector<const data::CachedRow*>& rows,
                                                               int field, std::int64_t window) const override;
    void DoChangesDropped() override;
    TCursor BusyCursor() const override { return cursor_; }

private:
    friend class TOracleSession;
    data::Connection& Conn() const;
    template <class F>
    auto Translated(F&& work) -> decltype(work());

    TSQLStrings sql_;
    TOracleSession* session_ = nullptr;
    TCursor cursor_ = crDefault;
    TLockingMode lockingMode_ = lmCheckImmediate;
    TRefreshOptions refreshOptions_ = 0;
    TOracleDictionary dictionary_;
    bool designActivation_ = false;
    bool qbeMode_ = false;

    // Reads the row's columns of the updated table into `values`; a row that is gone is an error.
    void ReadExisting(data::Connection& conn, const std::string& rowId, std::vector<data::Value>& values);
    // Throws error 54 unless the database still holds `expected` in the columns of the updated table.
    void CheckStillHolds(data::Connection& conn, const data::RowData& row, const std::vector<data::Value>& expected);

    // Appended rows handed to the connection at once when written (see Connection::InsertRows).
    static constexpr std::size_t kInsertBatch = 64;

    // The rows of a view, read in its order. A sorted view is read as a first page with a limit,
    // so that its first rows come as fast as the database can find them, and then as the rows
    // after the page's last one.
    static constexpr std::int64_t kFirstPage = 128;
    struct ReadRow {
        std::string rowId;
        std::vector<data::Value> values;
    };
    struct Stream {
        data::RowView view;  // what is read, without the first page's limit
        std::unique_ptr<data::Cursor> cursor;
        std::deque<ReadRow> ahead;   // read already; handed out before the cursor's next ones
        std::int64_t pageLimit = 0;  // of the cursor open now; 0 when it reads to the end
        std::int64_t pageRows = 0;
        data::RowPosition last;      // where the last row handed out stands
        bool any = false;            // whether one was
    };
    class GapRows;
    // Opens the cursor of `stream`'s view.
    void OpenStream(Stream& stream);
    bool ReadFrom(Stream& stream, std::string& rowId, std::vector<data::Value>& values);
    // Where a row stands in `view`'s order, into `at` (whose buffers are reused).
    void PlaceOf(const data::RowView& view, const std::string& rowId, const std::vector<data::Value>& values,
                 data::RowPosition& at) const;
    // Whether a row's place in the view's order can be named in a statement (see RowView's
    // `after` and `before`): the rows have addresses, and come sorted or in the addresses' order.
    bool PlacesCanBeNamed() const;
    // Forward search in the rows not read yet: the first match after the last row read.
    int FindAhead(const std::string& text, const std::vector<int>& fields);
    // The same where positions cannot be named: every match from the start, up to the first one
    // not read yet, and the rows up to it.
    int FindByReadingUpTo(const std::string& text, const std::vector<int>& fields);
    // A match among the next rows is read up to; one further away is reached over a gap.
    static constexpr int kReadUpToMatch = 1024;
    static constexpr std::int64_t kFindBatch = 16;

    Stream fetch_;
    bool addressOrder_ = false;  // the unsorted rows come in their addresses' order
    std::vector<data::ColumnDesc> columns_;
    std::string table_;
    std::uint64_t openedOn_ = 0;  // the session's connection serial the rows came from
};
