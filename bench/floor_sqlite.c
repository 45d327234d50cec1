/* The floor for moving a file into and out of a SQLite BLOB cell: a row inserted with a
 * zeroblob() placeholder, then the content written (or read) through SQLite's incremental BLOB
 * I/O in 1 MiB chunks. Nothing here does more than that, so what QUILLAN spends above it is
 * overhead of its own.
 *
 *   bench_floor_sqlite in  DATABASE TABLE COLUMN FILE INSERT-SQL   (?1 in the SQL is the size)
 *   bench_floor_sqlite out DATABASE TABLE COLUMN FILE               (the table's first row)
 *   bench_floor_sqlite outmany DATABASE TABLE COLUMN FOLDER         (every row, ROWID.bin each)
 *
 * Prints "seconds S" for the work after the database is open. The output file is written the
 * way QUILLAN writes one: a temporary file, flushed to disk, renamed over the target. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kChunk = 1 << 20 };

static void die_db(sqlite3* db, const char* what) {
    fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    exit(1);
}

static void die_sys(const char* what, const char* path) {
    fprintf(stderr, "%s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void exec_sql(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) die_db(db, sql);
}

static void load(sqlite3* db, const char* table, const char* column, const char* path,
                 const char* insert) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) die_sys("cannot open", path);
    exec_sql(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* s = NULL;
    if (sqlite3_prepare_v2(db, insert, -1, &s, NULL) != SQLITE_OK) die_db(db, insert);
    sqlite3_bind_int64(s, 1, (sqlite3_int64)st.st_size);
    if (sqlite3_step(s) != SQLITE_DONE) die_db(db, insert);
    sqlite3_finalize(s);
    sqlite3_blob* blob = NULL;
    if (sqlite3_blob_open(db, "main", table, column, sqlite3_last_insert_rowid(db), 1, &blob) !=
        SQLITE_OK)
        die_db(db, "sqlite3_blob_open");
    char* chunk = malloc(kChunk);
    for (off_t at = 0; at < st.st_size;) {
        ssize_t n = read(fd, chunk, kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) die_sys("cannot read", path);
        if (sqlite3_blob_write(blob, chunk, (int)n, (int)at) != SQLITE_OK)
            die_db(db, "sqlite3_blob_write");
        at += n;
    }
    sqlite3_blob_close(blob);
    exec_sql(db, "COMMIT");
    free(chunk);
    close(fd);
}

static void save(sqlite3* db, const char* table, const char* column, const char* path) {
    char sql[512];
    snprintf(sql, sizeof sql, "SELECT min(rowid) FROM \"%s\"", table);
    sqlite3_stmt* s = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK || sqlite3_step(s) != SQLITE_ROW)
        die_db(db, sql);
    const sqlite3_int64 rowid = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_blob* blob = NULL;
    if (sqlite3_blob_open(db, "main", table, column, rowid, 0, &blob) != SQLITE_OK)
        die_db(db, "sqlite3_blob_open");
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.floor-XXXXXX", path);
    int fd = mkstemp(temp);
    if (fd < 0) die_sys("cannot create", temp);
    const int size = sqlite3_blob_bytes(blob);
    char* chunk = malloc(kChunk);
    for (int at = 0; at < size;) {
        const int n = size - at < kChunk ? size - at : kChunk;
        if (sqlite3_blob_read(blob, chunk, n, at) != SQLITE_OK) die_db(db, "sqlite3_blob_read");
        for (int done = 0; done < n;) {
            ssize_t w = write(fd, chunk + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) die_sys("cannot write", temp);
            done += (int)w;
        }
        at += n;
    }
    sqlite3_blob_close(blob);
    if (fdatasync(fd) != 0 || close(fd) != 0 || rename(temp, path) != 0)
        die_sys("cannot finish", path);
    free(chunk);
}

/* Every row's cell to a file of its own in the folder, each written as above: a hidden file in
 * the folder through the folder's handle, flushed, renamed into place. */
static void save_many(sqlite3* db, const char* table, const char* column, const char* folder) {
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) die_sys("cannot open", folder);
    char sql[512];
    snprintf(sql, sizeof sql, "SELECT rowid FROM \"%s\" WHERE \"%s\" IS NOT NULL", table, column);
    sqlite3_stmt* s = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK) die_db(db, sql);
    sqlite3_blob* blob = NULL;
    char* chunk = malloc(kChunk);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const sqlite3_int64 rowid = sqlite3_column_int64(s, 0);
        if (blob == NULL ? sqlite3_blob_open(db, "main", table, column, rowid, 0, &blob)
                         : sqlite3_blob_reopen(blob, rowid))
            die_db(db, "sqlite3_blob_open");
        char name[64], temp[64];
        snprintf(name, sizeof name, "%lld.bin", (long long)rowid);
        snprintf(temp, sizeof temp, ".%lld.part", (long long)rowid);
        int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) die_sys("cannot create", temp);
        const int size = sqlite3_blob_bytes(blob);
        for (int at = 0; at < size;) {
            const int n = size - at < kChunk ? size - at : kChunk;
            if (sqlite3_blob_read(blob, chunk, n, at) != SQLITE_OK) die_db(db, "sqlite3_blob_read");
            for (int done = 0; done < n;) {
                ssize_t w = write(fd, chunk + done, (size_t)(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) die_sys("cannot write", temp);
                done += (int)w;
            }
            at += n;
        }
        if (fsync(fd) != 0 || close(fd) != 0 || renameat(dir, temp, dir, name) != 0)
            die_sys("cannot finish", name);
    }
    if (blob != NULL) sqlite3_blob_close(blob);
    sqlite3_finalize(s);
    free(chunk);
    close(dir);
}

int main(int argc, char** argv) {
    const int in = argc == 7 && strcmp(argv[1], "in") == 0;
    const int out = argc == 6 && strcmp(argv[1], "out") == 0;
    const int outmany = argc == 6 && strcmp(argv[1], "outmany") == 0;
    if (outmany) {
        sqlite3* db = NULL;
        if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK)
            die_db(db, argv[2]);
        const double start = now();
        save_many(db, argv[3], argv[4], argv[5]);
        printf("seconds %.6f\n", now() - start);
        sqlite3_close(db);
        return 0;
    }
    if (!in && !out) {
        fprintf(stderr, "usage: %s in DB TABLE COLUMN FILE INSERT-SQL | out DB TABLE COLUMN FILE\n",
                argv[0]);
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
        die_db(db, argv[2]);
    const double start = now();
    if (in)
        load(db, argv[3], argv[4], argv[5], argv[6]);
    else
        save(db, argv[3], argv[4], argv[5]);
    printf("seconds %.6f\n", now() - start);
    sqlite3_close(db);
    return 0;
}
