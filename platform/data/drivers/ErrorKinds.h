#pragma once
// What kind of failure a database reported, told in Japanese. The database's own text (English
// for SQLite and PostgreSQL) stays in the message on the line below the sentence, so a user reads
// what happened and what to do, and whoever helps them still sees the exact cause.

#include <string>
#include <string_view>

namespace data {

enum class ErrorKind {
    Other,  // nothing more known: a general sentence before the database's text
    UniqueViolated,
    NotNullViolated,
    ForeignKeyViolated,
    CheckViolated,
    ValueTooLong,
    ValueOutOfRange,
    InvalidValue,
    ReadOnlyDatabase,
    DiskFull,
    Busy,      // another session holds what is needed and the wait gave up
    Conflict,  // deadlock or serialization failure: the work was rolled back
    NoPrivilege,
    DatabaseDamaged,
    DiskIo,
};

// From SQLite's extended result code; the English text decides where the code alone does not
// (a primary code without its extension, a CHECK that limits a length).
ErrorKind SqliteErrorKind(int extendedCode, std::string_view text);
// From PostgreSQL's SQLSTATE.
ErrorKind PostgresErrorKind(std::string_view sqlState);

// The kind's sentence in UTF-8 (what happened, what to do); a general one for Other.
std::string_view ErrorKindSentence(ErrorKind kind);

// The sentence, a line break and the database's text (UTF-8).
std::string DatabaseErrorMessage(ErrorKind kind, const std::string& databaseText);

inline std::string SqliteErrorMessage(int extendedCode, const std::string& text) {
    return DatabaseErrorMessage(SqliteErrorKind(extendedCode, text), text);
}
inline std::string PostgresErrorMessage(std::string_view sqlState, const std::string& text) {
    return DatabaseErrorMessage(PostgresErrorKind(sqlState), text);
}

}  // namespace data
