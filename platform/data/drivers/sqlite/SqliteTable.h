#pragma once
// What the SQLite driver must know of a table before it names and writes its rows: which name
// reaches the real row id (a user column may be called rowid), or which key names a row where
// there is none; whether a BLOB may be streamed in through a placeholder; which columns the
// program must fill. Read from the schema (PRAGMA table_xinfo and its kin), never by trying.

#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace data::sqlite {

struct TableShape {
    std::string schema = "main";
    std::string name;  // as the schema spells it
    // The real row id, under whichever of rowid, oid and _rowid_ no user column takes. Empty
    // when rows are named by the primary key instead, or cannot be named at all.
    std::string rowIdName;
    std::vector<std::string> key;  // the primary key's columns, where rows are named by them
    std::string rowIdAlias;        // the INTEGER PRIMARY KEY column that is the row id; empty for none
    std::string readOnlyWhy;       // why the rows cannot be written (ANSI); empty when they can
    bool virtualTable = false;
    // sqlite3_blob_open reads the column it is asked for: not in a table without rowid, not in
    // a virtual table, and not where generated columns shift SQLite's count of columns.
    bool blobReadable = true;
    // A BLOB written as a placeholder and then streamed in is seen only whole: no trigger, CHECK
    // constraint or generated column of the table would see the placeholder's zeros instead.
    bool streamable = true;
    std::vector<std::string> constrained;  // columns that an index, a key or a foreign key involves
    std::vector<std::string> required;     // NOT NULL without a default, nor filled by SQLite
    std::vector<std::pair<std::string, std::string>> declared;  // each column and its declared type

    bool Addressable() const { return readOnlyWhy.empty() && (!rowIdName.empty() || !key.empty()); }
    // Whether a value of `column` may go in as a placeholder streamed in afterwards.
    bool Streams(const std::string& column) const;
    bool Required(const std::string& column) const;
    // The column's declared type as written in the table's definition; empty for none.
    std::string DeclaredType(const std::string& column) const;

    // The expression a statement over the table selects as a row's address, each column
    // reference preceded by `qualifier` ("" or "t."): the row id's digits, or the primary key's
    // values as SQL literals (SQLite's quote()) separated by commas.
    std::string AddressSelect(const std::string& qualifier = {}) const;
    // The condition that names one row by its address: "rowid" = ? or "a" = ? AND "b" = ?.
    std::string AddressWhere() const;
    // Binds the address `rowId` from parameter `at` on; returns the next parameter's number.
    // A text that is no address of this table raises that the row is gone.
    int BindAddress(sqlite3_stmt* s, int at, const std::string& rowId) const;
    // Whether writing `column` may give the row another address.
    bool MovesRow(const std::string& column) const;
    // Whether addresses are row ids, which ascend with the row order the pages read in.
    bool ByRowId() const { return !rowIdName.empty(); }
};

// The shape of the table or view `table` as SQLite finds it: in `schema`, or without one in
// temp, main, then the attached databases. nullopt when there is none of that name.
std::optional<TableShape> ReadTableShape(sqlite3* db, const std::string& schema, const std::string& table);

}  // namespace data::sqlite
