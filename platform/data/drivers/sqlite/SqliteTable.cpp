#include "platform/data/drivers/sqlite/SqliteTable.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "platform/data/DataTexts.h"
#include "platform/data/OracleError.h"
#include "platform/data/drivers/SqlSelect.h"
#include "platform/data/drivers/sqlite/SqliteCommon.h"
#include "platform/win32/CodePage.h"

namespace data::sqlite {

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, name); });
}

std::string Text(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Runs `sql` with text parameters and hands each row to `row`.
template <class Row>
void EachRow(sqlite3* db, const std::string& sql, std::initializer_list<std::string> params, Row&& row) {
    Stmt s = Prepare(db, sql);
    int at = 1;
    for (const std::string& p : params) sqlite3_bind_text(s.get(), at++, p.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) row(s.get());
    if (rc != SQLITE_DONE) Raise(db, rc, sql);
}

[[noreturn]] void RaiseNoSuchRow() { throw EOracleError(0, texts::Format(texts::kRowVanished)); }

// Reads one literal as quote() writes it, from `at`, and binds it as parameter `param`.
std::size_t BindLiteral(sqlite3_stmt* s, int param, const std::string& text, std::size_t at) {
    if (at >= text.size()) RaiseNoSuchRow();
    if (text[at] == '\'') {
        std::string value;
        std::size_t i = at + 1;
        for (;; ++i) {
            if (i >= text.size()) RaiseNoSuchRow();
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    value += '\'';
                    ++i;
                    continue;
                }
                break;
            }
            value += text[i];
        }
        sqlite3_bind_text64(s, param, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return i + 1;
    }
    if ((text[at] == 'X' || text[at] == 'x') && at + 1 < text.size() && text[at + 1] == '\'') {
        const std::size_t end = text.find('\'', at + 2);
        if (end == std::string::npos || (end - at - 2) % 2 != 0) RaiseNoSuchRow();
        std::string bytes;
        for (std::size_t i = at + 2; i < end; i += 2) {
            const std::string pair = text.substr(i, 2);
            char* stop = nullptr;
            const long b = std::strtol(pair.c_str(), &stop, 16);
            if (stop != pair.c_str() + 2) RaiseNoSuchRow();
            bytes += static_cast<char>(b);
        }
        sqlite3_bind_blob64(s, param, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        return end + 1;
    }
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (word == "NULL") {
        sqlite3_bind_null(s, param);
        return end;
    }
    char* stop = nullptr;
    if (word.find_first_of(".eE") == std::string::npos) {
        const long long n = std::strtoll(word.c_str(), &stop, 10);
        if (word.empty() || stop != word.c_str() + word.size()) RaiseNoSuchRow();
        sqlite3_bind_int64(s, param, n);
    } else {
        const double d = std::strtod(word.c_str(), &stop);
        if (stop != word.c_str() + word.size()) RaiseNoSuchRow();
        sqlite3_bind_double(s, param, d);
    }
    return end;
}

}  // namespace

bool TableShape::Streams(const std::string& column) const { return streamable && !Contains(constrained, column); }

bool TableShape::Required(const std::string& column) const { return Contains(required, column); }

bool TableShape::MovesRow(const std::string& column) const {
    return ByRowId() ? SameName(column, rowIdAlias) : Contains(key, column);
}

std::string TableShape::DeclaredType(const std::string& column) const {
    for (const auto& [name, type] : declared)
        if (SameName(name, column)) return type;
    return {};
}

std::string TableShape::AddressSelect(const std::string& qualifier) const {
    if (!rowIdName.empty()) return qualifier + rowIdName;
    std::string select;
    for (const std::string& k : key) select += (select.empty() ? "quote(" : " || ',' || quote(") + qualifier + QuoteIdent(k) + ")";
    return select;
}

std::string TableShape::AddressWhere() const {
    if (!rowIdName.empty()) return rowIdName + " = ?";
    std::string where;
    for (const std::string& k : key) where += (where.empty() ? "" : " AND ") + QuoteIdent(k) + " = ?";
    return where;
}

int TableShape::BindAddress(sqlite3_stmt* s, int at, const std::string& rowId) const {
    if (!rowIdName.empty()) {
        char* stop = nullptr;
        const long long id = std::strtoll(rowId.c_str(), &stop, 10);
        if (rowId.empty() || stop != rowId.c_str() + rowId.size()) RaiseNoSuchRow();
        sqlite3_bind_int64(s, at, id);
        return at + 1;
    }
    std::size_t pos = 0;
    for (std::size_t k = 0; k < key.size(); ++k) {
        if (k > 0) {
            if (pos >= rowId.size() || rowId[pos] != ',') RaiseNoSuchRow();
            ++pos;
        }
        pos = BindLiteral(s, at++, rowId, pos);
    }
    if (pos != rowId.size()) RaiseNoSuchRow();
    return at;
}

std::optional<TableShape> ReadTableShape(sqlite3* db, const std::string& schema, const std::string& table) {
    // Where SQLite looks for an unqualified name: temp first, then main, then attached files.
    std::optional<TableShape> found;
    std::string type;
    bool withoutRowId = false;
    int rank = 3;
    EachRow(db, "SELECT schema, name, type, wr FROM pragma_table_list WHERE name = ?1 COLLATE NOCASE", {table},
            [&](sqlite3_stmt* s) {
                const std::string in = Text(s, 0);
                if (!schema.empty() && !SameName(in, schema)) return;
                const int r = in == "temp" ? 0 : in == "main" ? 1 : 2;
                if (found && r >= rank) return;
                rank = r;
                found = TableShape{};
                found->schema = in;
                found->name = Text(s, 1);
                type = Text(s, 2);
                withoutRowId = sqlite3_column_int(s, 3) != 0;
            });
    if (!found) return found;
    TableShape& shape = *found;
    const std::string ansiName = win32::Utf8ToAnsi(shape.name);
    const std::string in = QuoteIdent(shape.schema);
    if (type == "view") {
        shape.readOnlyWhy = texts::Format(texts::kViewReadOnly, ansiName);
        return found;
    }
    shape.virtualTable = type == "virtual";
    if (type == "shadow") shape.readOnlyWhy = texts::Format(texts::kInternalTable, ansiName);

    std::vector<std::string> names, defaulted;
    std::vector<std::pair<int, std::string>> key;
    bool integerKey = false;
    EachRow(db, "SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk, hidden FROM pragma_table_xinfo(?1, ?2)",
            {shape.name, shape.schema}, [&](sqlite3_stmt* s) {
                const std::string name = Text(s, 0);
                names.push_back(name);
                shape.declared.emplace_back(name, Text(s, 1));
                const int pk = sqlite3_column_int(s, 4);
                const int hidden = sqlite3_column_int(s, 5);
                if (pk > 0) {
                    key.emplace_back(pk, name);
                    integerKey = SameName(Text(s, 1), "INTEGER");
                }
                // Generated columns: SQLite computes them, and its BLOB handles count them apart.
                if (hidden == 2 || hidden == 3) shape.blobReadable = shape.streamable = false;
                if (sqlite3_column_int(s, 3)) defaulted.push_back(name);
                if (sqlite3_column_int(s, 2) && !sqlite3_column_int(s, 3) && hidden == 0) shape.required.push_back(name);
            });
    std::sort(key.begin(), key.end());
    // An INTEGER PRIMARY KEY of a rowid table is the row id: SQLite fills it when left empty.
    if (!withoutRowId && key.size() == 1 && integerKey) {
        shape.rowIdAlias = key.front().second;
        std::erase_if(shape.required, [&](const std::string& n) { return SameName(n, shape.rowIdAlias); });
    }

    if (!withoutRowId) {
        for (const char* candidate : {"rowid", "oid", "_rowid_"}) {
            if (!Contains(names, candidate)) {
                shape.rowIdName = candidate;
                break;
            }
        }
    }
    if (shape.rowIdName.empty()) {
        for (const auto& [order, name] : key) shape.key.push_back(name);
        // BLOB handles reach rows by row id only.
        shape.blobReadable = shape.streamable = false;
        // The key of a table without rowid cannot be left empty.
        if (withoutRowId)
            for (const std::string& k : shape.key)
                if (!shape.Required(k) && !Contains(defaulted, k)) shape.required.push_back(k);
        if (shape.key.empty() && shape.readOnlyWhy.empty())
            shape.readOnlyWhy = texts::Format(texts::kNoRowAddress, ansiName);
    }
    if (shape.virtualTable) {
        shape.blobReadable = shape.streamable = false;
        return found;
    }

    // Anything that would see a placeholder instead of the value: triggers on the table (also
    // temporary ones), CHECK constraints (looked for in the definition, erring on the safe side),
    // and indexes and keys over a column, whose entries would keep the placeholder.
    EachRow(db,
            "SELECT 1 FROM " + in + ".sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
            "UNION ALL SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE",
            {shape.name}, [&](sqlite3_stmt*) { shape.streamable = false; });
    EachRow(db, "SELECT upper(sql) FROM " + in + ".sqlite_master WHERE type = 'table' AND name = ?1", {shape.name},
            [&](sqlite3_stmt* s) {
                if (Text(s, 0).find("CHECK") != std::string::npos) shape.streamable = false;
            });
    EachRow(db,
            "SELECT il.partial, ix.cid, ix.name FROM pragma_index_list(?1, ?2) AS il "
            "JOIN pragma_index_xinfo(il.name, ?2) AS ix WHERE ix.key",
            {shape.name, shape.schema}, [&](sqlite3_stmt* s) {
                // An expression or a partial index may read any column.
                if (sqlite3_column_int(s, 0) || sqlite3_column_int(s, 1) < 0) shape.streamable = false;
                if (sqlite3_column_type(s, 2) != SQLITE_NULL) shape.constrained.push_back(Text(s, 2));
            });
    EachRow(db, "SELECT \"from\" FROM pragma_foreign_key_list(?1, ?2)", {shape.name, shape.schema},
            [&](sqlite3_stmt* s) { shape.constrained.push_back(Text(s, 0)); });
    for (const std::string& k : shape.key) shape.constrained.push_back(k);
    return found;
}

}  // namespace data::sqlite
