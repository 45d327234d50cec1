// The counting side of the linker's --wrap: each __wrap_X runs instead of X for every call made
// from the objects of the bench program (the product's libraries included), counts, and calls the
// real X. Calls the client libraries make among themselves are not seen, so nothing counts twice.
// The counter is a process-wide variable because the wrapped C functions have no context to
// carry one.

#include "bench/RoundTrips.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {
std::int64_t trips = 0;
}

std::int64_t RoundTrips() noexcept { return trips; }

extern "C" {

// SQLite: a step on a statement that is not running starts it; further steps of a running
// statement read on from the pages it reached, like a cursor reading rows it has fetched.
int __real_sqlite3_step(sqlite3_stmt*);
int __wrap_sqlite3_step(sqlite3_stmt* statement) {
    if (!sqlite3_stmt_busy(statement)) ++trips;
    return __real_sqlite3_step(statement);
}

int __real_sqlite3_exec(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
int __wrap_sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**),
                        void* argument, char** error) {
    ++trips;
    return __real_sqlite3_exec(db, sql, callback, argument, error);
}

int __real_sqlite3_blob_open(sqlite3*, const char*, const char*, const char*, sqlite3_int64, int,
                             sqlite3_blob**);
int __wrap_sqlite3_blob_open(sqlite3* db, const char* schema, const char* table, const char* column,
                             sqlite3_int64 row, int flags, sqlite3_blob** blob) {
    ++trips;
    return __real_sqlite3_blob_open(db, schema, table, column, row, flags, blob);
}

int __real_sqlite3_blob_reopen(sqlite3_blob*, sqlite3_int64);
int __wrap_sqlite3_blob_reopen(sqlite3_blob* blob, sqlite3_int64 row) {
    ++trips;
    return __real_sqlite3_blob_reopen(blob, row);
}

// libpq: every call that sends a command to the server.
PGresult* __real_PQexec(PGconn*, const char*);
PGresult* __wrap_PQexec(PGconn* conn, const char* command) {
    ++trips;
    return __real_PQexec(conn, command);
}

PGresult* __real_PQexecParams(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                              const int*, int);
PGresult* __wrap_PQexecParams(PGconn* conn, const char* command, int n, const Oid* types,
                              const char* const* values, const int* lengths, const int* formats,
                              int resultFormat) {
    ++trips;
    return __real_PQexecParams(conn, command, n, types, values, lengths, formats, resultFormat);
}

PGresult* __real_PQprepare(PGconn*, const char*, const char*, int, const Oid*);
PGresult* __wrap_PQprepare(PGconn* conn, const char* name, const char* query, int n,
                           const Oid* types) {
    ++trips;
    return __real_PQprepare(conn, name, query, n, types);
}

PGresult* __real_PQexecPrepared(PGconn*, const char*, int, const char* const*, const int*,
                                const int*, int);
PGresult* __wrap_PQexecPrepared(PGconn* conn, const char* name, int n, const char* const* values,
                                const int* lengths, const int* formats, int resultFormat) {
    ++trips;
    return __real_PQexecPrepared(conn, name, n, values, lengths, formats, resultFormat);
}

PGresult* __real_PQdescribePrepared(PGconn*, const char*);
PGresult* __wrap_PQdescribePrepared(PGconn* conn, const char* name) {
    ++trips;
    return __real_PQdescribePrepared(conn, name);
}

int __real_PQsendQuery(PGconn*, const char*);
int __wrap_PQsendQuery(PGconn* conn, const char* command) {
    ++trips;
    return __real_PQsendQuery(conn, command);
}

int __real_PQsendQueryParams(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                             const int*, int);
int __wrap_PQsendQueryParams(PGconn* conn, const char* command, int n, const Oid* types,
                             const char* const* values, const int* lengths, const int* formats,
                             int resultFormat) {
    ++trips;
    return __real_PQsendQueryParams(conn, command, n, types, values, lengths, formats,
                                    resultFormat);
}

int __real_PQsendQueryPrepared(PGconn*, const char*, int, const char* const*, const int*,
                               const int*, int);
int __wrap_PQsendQueryPrepared(PGconn* conn, const char* name, int n, const char* const* values,
                               const int* lengths, const int* formats, int resultFormat) {
    ++trips;
    return __real_PQsendQueryPrepared(conn, name, n, values, lengths, formats, resultFormat);
}

}  // extern "C"
