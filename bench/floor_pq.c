/* The floor for moving a file into and out of a PostgreSQL bytea cell with libpq: in, one row
 * through COPY ... (FORMAT binary) with the file streamed in 1 MiB chunks; out, the value read
 * in 1 MiB substring() slices.
 *
 *   bench_floor_pq in  CONNINFO TABLE FILE   (a row (title, body) with title 'bench')
 *   bench_floor_pq out CONNINFO TABLE FILE   (body of the row with the smallest id)
 *
 * Prints "seconds S" for the work after the connection is made. The output file is written the
 * way QUILLAN writes one: a temporary file, flushed to disk, renamed over the target. */
#define _GNU_SOURCE
#include <arpa/inet.h>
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

static void load(PGconn* c, const char* table, const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) die_sys("cannot open", path);
    char sql[512];
    snprintf(sql, sizeof sql, "COPY %s (title, body) FROM STDIN (FORMAT binary)", table);
    command(c, "BEGIN", PGRES_COMMAND_OK);
    command(c, sql, PGRES_COPY_IN);
    /* Signature, flags, header extension length; then one tuple of two fields. */
    put(c, "PGCOPY\n\377\r\n\0", 11);
    put_u32(c, 0);
    put_u32(c, 0);
    const uint16_t fields = htons(2);
    put(c, &fields, 2);
    put_u32(c, 5);
    put(c, "bench", 5);
    put_u32(c, (uint32_t)st.st_size);
    char* chunk = malloc(kChunk);
    for (off_t at = 0; at < st.st_size;) {
        ssize_t n = read(fd, chunk, kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) die_sys("cannot read", path);
        put(c, chunk, (size_t)n);
        at += n;
    }
    const uint16_t trailer = 0xFFFF;
    put(c, &trailer, 2);
    if (PQputCopyEnd(c, NULL) != 1) die_pq(c, "PQputCopyEnd");
    PGresult* r;
    while ((r = PQgetResult(c)) != NULL) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) die_pq(c, "COPY");
        PQclear(r);
    }
    command(c, "COMMIT", PGRES_COMMAND_OK);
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

int main(int argc, char** argv) {
    const int in = argc == 5 && strcmp(argv[1], "in") == 0;
    const int out = argc == 5 && strcmp(argv[1], "out") == 0;
    if (!in && !out) {
        fprintf(stderr, "usage: %s in|out CONNINFO TABLE FILE\n", argv[0]);
        return 2;
    }
    PGconn* c = PQconnectdb(argv[2]);
    if (PQstatus(c) != CONNECTION_OK) die_pq(c, "connect");
    const double start = now();
    if (in)
        load(c, argv[3], argv[4]);
    else
        save(c, argv[3], argv[4]);
    printf("seconds %.6f\n", now() - start);
    PQfinish(c);
    return 0;
}
