// Which driver a database text chooses, and the rules every driver shares.

#include <algorithm>
#include <cctype>

#include "platform/data/drivers/Driver.h"

#include "platform/data/DataTexts.h"
#include "platform/data/drivers/oracle/OracleDriver.h"
#include "platform/data/drivers/postgres/PostgresDriver.h"
#include "platform/data/drivers/sqlite/SqliteDriver.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}
}  // namespace

DriverKind ChooseDriver(const std::string& database) {
    if (StartsWith(database, "sqlite:") || EndsWithNoCase(database, ".db") || EndsWithNoCase(database, ".sqlite") ||
        EndsWithNoCase(database, ".sqlite3"))
        return DriverKind::SQLite;
    if (StartsWith(database, "postgresql://") || StartsWith(database, "postgres://")) return DriverKind::PostgreSQL;
    return DriverKind::Oracle;
}

void Connection::RequireOneRowChanged(std::int64_t changed, const std::string& table, bool rowSeen) {
    if (changed == 1) return;
    if (changed == 0) throw EOracleError(0, texts::Format(rowSeen ? texts::kRowNotChangeable : texts::kRowVanished));
    throw EOracleError(0, texts::Format(texts::kRowAddressNotUnique, table, std::to_string(changed)));
}

std::vector<std::string> Connection::InsertRows(const std::string& table, const std::vector<ColumnValues>& rows,
                                                const std::vector<ColumnDesc>* readBack,
                                                std::vector<std::vector<Value>>& after) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ids.push_back(InsertRow(table, rows[k]));
        if (readBack && !ReadRow(table, ids.back(), *readBack, after.at(k)))
            throw EOracleError(0, texts::Format(texts::kRowVanished));
    }
    return ids;
}

std::vector<std::unique_ptr<BlobReader>> Connection::OpenBlobs(const std::string& /*table*/,
                                                               const std::string& /*column*/,
                                                               const std::vector<std::string>& rowIds,
                                                               std::int64_t /*window*/) {
    return std::vector<std::unique_ptr<BlobReader>>(rowIds.size());
}

std::unique_ptr<Connection> Connect(const ConnectParams& params) {
    std::unique_ptr<Connection> connection;
    switch (ChooseDriver(params.database)) {
    case DriverKind::SQLite:
        connection = OpenSqliteConnection(win32::AnsiToUtf8(SqlitePathOf(params.database)));
        break;
    case DriverKind::PostgreSQL: connection = OpenPostgresConnection(params); break;
    case DriverKind::Oracle: connection = OpenOracleConnection(params); break;
    }
    connection->params_ = params;
    return connection;
}

std::int64_t Connection::CountRows(const std::string& sql, const std::vector<ColumnDesc>& columns,
                                   const RowView& view) {
    const SelectParts parts = SplitSelect(sql);
    const FromParts from = parts.ok ? SplitFrom(parts.fromRest) : FromParts{};
    if (!from.ok) throw EDatabaseError(texts::Format(texts::kViewNeedsOneTable));
    RowView filters;
    filters.filters = view.filters;
    const ViewClauses clauses = BuildViewClauses(filters, columns, *DialectFor(from.source));
    std::string text = "SELECT count(*) FROM " + from.source;
    if (!from.condition.empty()) text += " WHERE (" + from.condition + ")";
    if (!clauses.where.empty()) text += (from.condition.empty() ? " WHERE " : " AND ") + clauses.where;
    return QueryCount(text, clauses.binds);
}

}  // namespace data
