/* The floor for moving a file into and out of a PostgreSQL bytea cell with libpq: in, one row
 * through COPY ... (FORMAT binary) with the file streamed in 1 MiB chunks; out, the value read
 * in 1 MiB substring() slices.
 *
 *   bench_floor_pq in  CONNINFO TABLE FILE   (a row (title, body) with title 'bench')
 *   bench_floor_pq out CONNINFO TABLE FILE   (body of the row with the smallest id)
 *   bench_floor_pq inmany  CONNINFO TABLE FOLDER   (every file of FOLDER as a row (file_name,
 *                                                  body), one COPY in one transaction)
 *   bench_floor_pq outmany CONNINFO TABLE FOLDER   (every row's body to ID.bin in FOLDER, the
 *                                                  rows streamed through a cursor)
 *
 * Prints "seconds S" for the work after the connection is made. The output file is written the
 * way QUILLAN writes one: a temporary file, flushed to disk, renamed over the target. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kChunk = 1 << 20 };

static void die_pq(PGconn* c, const char* what) {
    fprintf(stderr, "%s: %s\n", what, PQerrorMessage(c));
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

static void command(PGconn* c, const char* sql, ExecStatusType expected) {
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != expected) die_pq(c, sql);
    PQclear(r);
}

static void put(PGconn* c, const void* data, size_t length) {
    if (PQputCopyData(c, data, (int)length) != 1) die_pq(c, "PQputCopyData");
}

static void put_u32(PGconn* c, uint32_t v) {
    v = htonl(v);
    put(c, &v, 4);
}

/* A binary COPY of (NAME-COLUMN, body) rows into TABLE, in a transaction of its own. */
static void copy_begin(PGconn* c, const char* table, const char* name_column) {
    char sql[512];
    snprintf(sql, sizeof sql, "COPY %s (%s, body) FROM STDIN (FORMAT binary)", table, name_column);
    command(c, "BEGIN", PGRES_COMMAND_OK);
    command(c, sql, PGRES_COPY_IN);
    /* Signature, flags, header extension length. */
    put(c, "PGCOPY\n\377\r\n\0", 11);
    put_u32(c, 0);
    put_u32(c, 0);
}

/* One tuple: the name, then the file's `size` bytes from `fd`, streamed through `chunk`. */
static void copy_row(PGconn* c, const char* name, int fd, off_t size, char* chunk, const char* path) {
    const uint16_t fields = htons(2);
    put(c, &fields, 2);
    put_u32(c, (uint32_t)strlen(name));
    put(c, name, strlen(name));
    put_u32(c, (uint32_t)size);
    for (off_t at = 0; at < size;) {
        ssize_t n = read(fd, chunk, kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) die_sys("cannot read", path);
        put(c, chunk, (size_t)n);
        at += n;
    }
}

static void copy_end(PGconn* c) {
    const uint16_t trailer = 0xFFFF;
    put(c, &trailer, 2);
    if (PQputCopyEnd(c, NULL) != 1) die_pq(c, "PQputCopyEnd");
    PGresult* r;
    while ((r = PQgetResult(c)) != NULL) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) die_pq(c, "COPY");
        PQclear(r);
    }
    command(c, "COMMIT", PGRES_COMMAND_OK);
}

static void load(PGconn* c, const char* table, const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) die_sys("cannot open", path);
    char* chunk = malloc(kChunk);
    copy_begin(c, table, "title");
    copy_row(c, "bench", fd, st.st_size, chunk, path);
    copy_end(c);
    free(chunk);
    close(fd);
}

static void save(PGconn* c, const char* table, const char* path) {
    char sql[512];
    snprintf(sql, sizeof sql, "SELECT id, length(body) FROM %s ORDER BY id LIMIT 1", table);
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) die_pq(c, sql);
    char id[32];
    snprintf(id, sizeof id, "%s", PQgetvalue(r, 0, 0));
    const long long size = atoll(PQgetvalue(r, 0, 1));
    PQclear(r);
    snprintf(sql, sizeof sql,
             "SELECT substring(body from $1::int4 for $2::int4) FROM %s WHERE id = $3::int4",
             table);
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.floor-XXXXXX", path);
    int fd = mkstemp(temp);
    if (fd < 0) die_sys("cannot create", temp);
    for (long long at = 0; at < size; at += kChunk) {
        char from[32], length[32];
        snprintf(from, sizeof from, "%lld", at + 1);
        snprintf(length, sizeof length, "%d", kChunk);
        const char* values[3] = {from, length, id};
        r = PQexecParams(c, sql, 3, NULL, values, NULL, NULL, 1);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) die_pq(c, sql);
        const char* bytes = PQgetvalue(r, 0, 0);
        const int n = PQgetlength(r, 0, 0);
        for (int done = 0; done < n;) {
            ssize_t w = write(fd, bytes + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) die_sys("cannot write", temp);
            done += (int)w;
        }
        PQclear(r);
    }
    if (fdatasync(fd) != 0 || close(fd) != 0 || rename(temp, path) != 0)
        die_sys("cannot finish", path);
}

/* Every regular file of the folder as a new row, in one COPY (FORMAT binary) streamed in chunks. */
static void load_many(PGconn* c, const char* table, const char* folder) {
    DIR* d = opendir(folder);
    if (d == NULL) die_sys("cannot open", folder);
    char* chunk = malloc(kChunk);
    copy_begin(c, table, "file_name");
    const struct dirent* e;
    while ((e = readdir(d)) != NULL) {
        if (e->d_name[0] == '.') continue;
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) die_sys("cannot open", path);
        if (S_ISREG(st.st_mode)) copy_row(c, e->d_name, fd, st.st_size, chunk, path);
        close(fd);
    }
    copy_end(c);
    free(chunk);
    closedir(d);
}

/* Every row's body to a file of its own in the folder: the rows come through a cursor in binary,
 * 64 at a time; each file is a hidden file in the folder through the folder's handle, flushed,
 * renamed into place, as QUILLAN writes one. */
static void save_many(PGconn* c, const char* table, const char* folder) {
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) die_sys("cannot open", folder);
    char sql[512];
    snprintf(sql, sizeof sql,
             "DECLARE rows NO SCROLL BINARY CURSOR FOR SELECT id, body FROM %s WHERE body IS NOT NULL",
             table);
    command(c, "BEGIN", PGRES_COMMAND_OK);
    command(c, sql, PGRES_COMMAND_OK);
    for (;;) {
        PGresult* r = PQexecParams(c, "FETCH 64 FROM rows", 0, NULL, NULL, NULL, NULL, 1);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) die_pq(c, "FETCH");
        const int rows = PQntuples(r);
        for (int i = 0; i < rows; ++i) {
            uint32_t id;
            memcpy(&id, PQgetvalue(r, i, 0), 4);
            id = ntohl(id);
            char name[64], temp[64];
            snprintf(name, sizeof name, "%u.bin", id);
            snprintf(temp, sizeof temp, ".%u.part", id);
            int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) die_sys("cannot create", temp);
            const char* bytes = PQgetvalue(r, i, 1);
            const int n = PQgetlength(r, i, 1);
            for (int done = 0; done < n;) {
                ssize_t w = write(fd, bytes + done, (size_t)(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) die_sys("cannot write", temp);
                done += (int)w;
            }
            if (fsync(fd) != 0 || close(fd) != 0 || renameat(dir, temp, dir, name) != 0)
                die_sys("cannot finish", name);
        }
        PQclear(r);
        if (rows == 0) break;
    }
    command(c, "COMMIT", PGRES_COMMAND_OK);
    close(dir);
}

int main(int argc, char** argv) {
    const int in = argc == 5 && strcmp(argv[1], "in") == 0;
    const int out = argc == 5 && strcmp(argv[1], "out") == 0;
    const int inmany = argc == 5 && strcmp(argv[1], "inmany") == 0;
    const int outmany = argc == 5 && strcmp(argv[1], "outmany") == 0;
    if (!in && !out && !inmany && !outmany) {
        fprintf(stderr, "usage: %s in|out|inmany|outmany CONNINFO TABLE FILE|FOLDER\n", argv[0]);
        return 2;
    }
    PGconn* c = PQconnectdb(argv[2]);
    if (PQstatus(c) != CONNECTION_OK) die_pq(c, "connect");
    const double start = now();
    if (in)
        load(c, argv[3], argv[4]);
    else if (out)
        save(c, argv[3], argv[4]);
    else if (inmany)
        load_many(c, argv[3], argv[4]);
    else
        save_many(c, argv[3], argv[4]);
    printf("seconds %.6f\n", now() - start);
    PQfinish(c);
    return 0;
}
