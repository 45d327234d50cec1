#pragma once
// What the SQLite driver's units share: owners of SQLite's handles, SQLite's rule for names, and
// the one place where SQLite's codes become the program's errors.

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

namespace data::sqlite {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Whether two names are the same to SQLite, which ignores the case of ASCII letters.
inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

// What a busy database means where it happens: another writer when the program wants to write
// (Oracle's 54), a plain failure to read in time otherwise.
enum class Busy { Failure, Conflict };

// Oracle's numbers where the program relies on them, SQLite's own code and text otherwise.
[[noreturn]] void Raise(sqlite3* db, int rc, const std::string& statement = {}, Busy busy = Busy::Failure);

// A prepared statement; raises what SQLite said when it cannot be prepared.
Stmt Prepare(sqlite3* db, const std::string& sql);

}  // namespace data::sqlite
