// Tables as real databases hold them: generated columns, triggers, partitions, columns called
// rowid, keys instead of row ids, names that are keywords or differ only in case. Each case makes
// the same changes twice, once through the data layer as the window does (edit, append, delete,
// a small and a 5 MiB file, a cell saved to a file) and once as plain SQL through the database's
// own shell on a second copy; then both databases are read whole through the shell, BLOBs by
// digest, and must be the same. A table that cannot be written opens read-only, says why, and
// nothing changes.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/DataFixture.h"
#include "platform/data/DataTexts.h"
#include "platform/data/DB.h"
#include "platform/win32/CodePage.h"

namespace {

using testdata::PgSchema;
using testdata::PgSideDoor;

// 655,360 × 8 = 5,242,880 bytes, well above the 1 MiB up to which the Oracle trigger case says
// content is bound in the UPDATE itself.
constexpr int kSmallCounters = 125;     // 1,000 bytes
constexpr int kLargeCounters = 655360;  // 5 MiB

// A file's content: eight-digit counters, so that a byte out of place changes the digest.
std::string Counters(int n) {
    // Reserves the full n × 8 bytes at once, so the 5 MiB content is built without reallocating.
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * 8);
    char buf[16];
    for (int k = 0; k < n; ++k) {
        // %08d gives exactly eight digits for every k below 100,000,000. Counter 42 is "00000042",
        // and counter k starts at byte k × 8.
        std::snprintf(buf, sizeof buf, "%08d", k);
        out += buf;
    }
    return out;
}

// Runs a shell command with `input` on its standard input; fails the test unless it succeeds.
std::string Shell(const std::string& command, const std::string& input) {
    // The input goes through a file in a temporary folder, so popen needs only the read direction
    // for the output; the folder and file are removed when the function returns.
    QTemporaryDir dir;
    const std::string in = dir.path().toStdString() + "/input.sql";
    std::ofstream(in, std::ios::binary) << input;
    std::string out;
    // stderr is merged into the output, so a failing shell's complaint appears in the
    // expectation's message beside the command and the script.
    FILE* p = popen((command + " < '" + in + "' 2>&1").c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // pclose gives the child's wait status, which is 0 only when the shell exited normally with
    // code 0.
    const int status = pclose(p);
    EXPECT_EQ(status, 0) << command << "\n" << out << "\n" << input;
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Empty lines are dropped, so a query with no rows gives an empty list and a trailing newline
    // adds no element.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// One database, reached by the program through its logon text and by the test through the
// database's own shell.
class ShellDatabase {
public:
    virtual ~ShellDatabase() = default;
    // The text the test hands to TOracleSession::SetLogonDatabase.
    virtual std::string Logon() const = 0;
    // What the logon gives as user name.
    virtual std::string LogonUser() const { return {}; }
    // Runs a script through the database's shell and returns what it printed; a failing script
    // fails the test through Shell.
    virtual std::string Run(const std::string& script) = 0;
    // Every table, every row, every column: its kind and value, long values by length and digest.
    virtual std::vector<std::string> Dump() = 0;
    // SQL that yields the bytes of Counters(n), as a BLOB or as text.
    virtual std::string CountersSql(int n, bool text) const = 0;
};

class SqliteShell : public ShellDatabase {
public:
    // dir_ is declared before path_, so it is constructed first and its path is ready for path_'s
    // initializer. Each instance has a folder of its own, removed with it.
    explicit SqliteShell(const std::string& fileName = "hostile.db") : path_(dir_.path().toStdString() + "/" + fileName) {}
    std::string Logon() const override { return path_; }
    std::string Run(const std::string& script) override {
        // Each Run starts a fresh sqlite3 process, and foreign key enforcement is off by default
        // on every connection, so it is switched on each time; the cascade case depends on it.
        // -bail stops at the first error with a non-zero exit, which Shell reports.
        return Shell("sqlite3 -batch -bail '" + path_ + "'", "PRAGMA foreign_keys = ON;\n" + script);
    }
    std::vector<std::string> Dump() override {
        std::vector<std::string> dump;
        // The tables a full-text table keeps for itself lay out its index by transactions and
        // savepoints; SQLite's own check says whether that index matches the table's rows.
        for (const std::string& table : Lines(Run("SELECT name FROM sqlite_master WHERE sql LIKE '%USING fts5%';")))
            Run("INSERT INTO \"" + table + "\" (\"" + table + "\") VALUES ('integrity-check');");
        for (const std::string& table :
             Lines(Run("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type IN ('table', 'virtual') "
                       "AND name NOT LIKE 'sqlite%' ORDER BY 1;"))) {
            std::string row = "'" + table + "'";
            for (const std::string& column :
                 Lines(Run("SELECT name FROM pragma_table_xinfo('" + table + "') WHERE hidden <> 1;"))) {
                const std::string c = "\"" + column + "\"";
                // Each column appends "|", its typeof and its value; a BLOB or text longer than 64
                // bytes is given as type, byte length and SHA3 hex digest instead. typeof keeps 8
                // apart from '8', which the ValuesKeepTheirKind case needs.
                row += " || '|' || CASE WHEN typeof(" + c + ") IN ('blob', 'text') AND length(CAST(" + c +
                       " AS BLOB)) > 64 THEN typeof(" + c + ") || ' ' || length(CAST(" + c + " AS BLOB)) || ' ' || hex(sha3(" +
                       c + ")) ELSE typeof(" + c + ") || ' ' || quote(" + c + ") END";
            }
            // ORDER BY 1 sorts by the whole built line, so both databases' rows come out in the
            // same order whatever order they are stored in.
            for (const std::string& line : Lines(Run("SELECT " + row + " FROM \"" + table + "\" ORDER BY 1;")))
                dump.push_back(line);
        }
        return dump;
    }
    std::string CountersSql(int n, bool text) const override {
        // Counts k from 0 to n − 1 and joins printf('%08d', k) with no separator; for n = 2 that
        // gives "0000000000000001". The CAST makes the result a BLOB or text to match the mark it
        // replaces.
        return "(WITH RECURSIVE c(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM c WHERE k + 1 < " + std::to_string(n) +
               ") SELECT CAST(group_concat(printf('%08d', k), '') AS " + (text ? "TEXT" : "BLOB") + ") FROM c)";
    }

private:
    QTemporaryDir dir_;
    std::string path_;
};

#ifdef QUILLAN_OCI_DOUBLE
// Oracle through the driver and the stand-in client library, which keeps its tables in a SQLite
// file: the shell of that file is the database's own.
class OracleDoubleShell final : public SqliteShell {
public:
    // A file name of its own, and a logon user that the test passes to SetLogonUsername.
    OracleDoubleShell() : SqliteShell("oracle-double") {}
    std::string LogonUser() const override { return "quillan/quillan"; }

private:
    // A member of the shell object, so it lasts through the test's logon and every later use of
    // the session; its value comes from a compile-time definition.
    testdata::ScopedEnv library_{"QUILLAN_OCI_LIBRARY", QUILLAN_OCI_DOUBLE};
};
#endif

class PostgresShell final : public ShellDatabase {
public:
    // The program and psql both connect with this URL, so both work on the same schema.
    std::string Logon() const override { return schema_.Url(); }
    std::string Run(const std::string& script) override {
        // -X skips the user's psqlrc, and -q with -At prints bare unaligned rows without headers
        // or row counts. ON_ERROR_STOP=1 makes any error end psql with a non-zero exit that Shell
        // reports.
        return Shell("psql -X -q -At -v ON_ERROR_STOP=1 '" + schema_.Url() + "'", script);
    }
    std::vector<std::string> Dump() override {
        std::vector<std::string> dump;
        // Relkinds r and p select ordinary and partitioned tables in the current schema. A
        // partition is itself an ordinary table, so each is dumped too and a row in the wrong
        // partition shows up.
        for (const std::string& table :
             Lines(Run("SELECT relname FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
                       "AND relkind IN ('r', 'p') ORDER BY 1;"))) {
            std::string row = "'" + table + "'";
            // Takes each live user column (attnum > 0 skips system columns, attisdropped skips
            // dropped ones). The recursive part follows typbasetype through domains to the first
            // type that is not a domain, so photo goes through image to bytea. format('%I') quotes
            // the table name, so mixed-case names such as Docs resolve.
            for (const std::string& line :
                 Lines(Run("SELECT attname || '|' || (WITH RECURSIVE b (t) AS (SELECT atttypid UNION ALL SELECT typbasetype "
                           "FROM pg_type, b WHERE oid = b.t AND typtype = 'd') SELECT format_type(t, NULL) FROM b "
                           "JOIN pg_type ON oid = b.t WHERE typtype <> 'd') FROM pg_attribute WHERE attrelid = "
                           "format('%I', '" + table + "')::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum;"))) {
                // rfind, so a '|' inside a column name stays in the name and only the text after
                // the last bar is taken as the type.
                const std::size_t bar = line.rfind('|');
                const std::string c = "\"" + line.substr(0, bar) + "\"", type = line.substr(bar + 1);
                // bytea and text values are given as length and md5 whatever their length; every
                // other type is given as its text form.
                const std::string value = type == "bytea" ? "length(" + c + ") || ' ' || md5(" + c + ")"
                                          : type == "text" ? "length(" + c + ") || ' ' || md5(" + c + ")"
                                                           : c + "::text";
                // Concatenating a NULL yields NULL, so coalesce writes 'null' for a NULL value
                // instead of losing the row's whole line.
                row += " || '|' || coalesce(pg_typeof(" + c + ")::text || ' ' || " + value + ", 'null')";
            }
            for (const std::string& line : Lines(Run("SELECT " + row + " FROM \"" + table + "\" ORDER BY 1;")))
                dump.push_back(line);
        }
        return dump;
    }
    std::string CountersSql(int n, bool text) const override {
        // generate_series includes both ends, hence n − 1. string_agg is ordered by k, so the
        // counters come out in sequence. convert_to turns the text into bytea for the BLOB form.
        const std::string agg = "string_agg(lpad(k::text, 8, '0'), '' ORDER BY k)";
        return "(SELECT " + (text ? agg : "convert_to(" + agg + ", 'UTF8')") + " FROM generate_series(0, " +
               std::to_string(n - 1) + ") AS k)";
    }

private:
    PgSchema schema_;
};

struct HostileCase {
    // Also the second half of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* backends;  // where the case runs: "SQLite", "PostgreSQL", "Oracle", separated by blanks
    const char* schema;   // the tables and their rows
    const char* table;    // the table the user opens, as the list shows it
    const char* key;      // a column whose values 1, 2, 3 tell the rows apart
    // Typed into row 1 ("COLUMN=text"), or nothing.
    const char* edit;
    const char* blob;  // the BLOB column that gets a small file (row 1) and a 5 MiB file (row 2)
    // "COLUMN=text;..." typed into a new row, or nothing.
    const char* append;
    // The same changes as SQL: deletes row 3 and does the above. {SMALL}, {LARGE} stand for the
    // files' bytes; {SMALL_TEXT}, {LARGE_TEXT} for the same as text.
    const char* expected;
    // Part of the reason shown when the table opens read-only; nothing when it can be written.
    const char* readOnly = "";
};

// Each writable case seeds rows whose key is 1, 2 and 3, some with extra rows the changes must
// leave alone (id 5, 7 or 9). The test deletes row 3, types the edit into row 1, loads the small
// file into row 1 and the large file into row 2, then appends a row. Cases that name Oracle are
// written in SQLite's dialect, because that shell runs sqlite3 on the library's file.
const HostileCase kCases[] = {
    {"VirtualGeneratedColumnBeforeTheBlob", "SQLite Oracle",
     "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, NAME TEXT, UPPER_NAME TEXT GENERATED ALWAYS AS (upper(NAME)) VIRTUAL,"
     " BODY BLOB, THUMB BLOB);"
     "INSERT INTO DOCS (ID, NAME, BODY, THUMB) VALUES (1, 'a', x'01', x'02'), (2, 'b', x'03', x'04'), (3, 'c', NULL, NULL);",
     "DOCS", "ID", "NAME=renamed", "BODY", "ID=4;NAME=new",
     "DELETE FROM DOCS WHERE ID = 3; UPDATE DOCS SET NAME = 'renamed', BODY = {SMALL} WHERE ID = 1;"
     "UPDATE DOCS SET BODY = {LARGE} WHERE ID = 2; INSERT INTO DOCS (ID, NAME) VALUES (4, 'new');"},
    {"AUserColumnCalledRowid", "SQLite",
     "CREATE TABLE T (rowid INTEGER, K INTEGER, DATA BLOB, NOTE TEXT);"
     "INSERT INTO T (rowid, K, DATA, NOTE) VALUES (3, 1, NULL, 'x'), (2, 2, NULL, 'y'), (1, 3, NULL, 'z');",
     "T", "K", "NOTE=edited", "DATA", "K=4;rowid=9",
     "DELETE FROM T WHERE K = 3; UPDATE T SET NOTE = 'edited', DATA = {SMALL} WHERE K = 1;"
     "UPDATE T SET DATA = {LARGE} WHERE K = 2; INSERT INTO T (rowid, K) VALUES (9, 4);"},
    {"AllThreeRowIdNamesTakenSoTheKeyNamesTheRow", "SQLite",
     "CREATE TABLE T (rowid TEXT, oid TEXT, _rowid_ TEXT, K TEXT PRIMARY KEY, DATA BLOB);"
     "INSERT INTO T VALUES ('a', 'b', 'c', '1', NULL), ('a', 'b', 'c', '2', NULL), ('a', 'b', 'c', '3', NULL);",
     "T", "K", "oid=changed", "DATA", "K=4;rowid=r",
     "DELETE FROM T WHERE K = '3'; UPDATE T SET oid = 'changed', DATA = {SMALL} WHERE K = '1';"
     "UPDATE T SET DATA = {LARGE} WHERE K = '2'; INSERT INTO T (rowid, K) VALUES ('r', '4');"},
    {"WithoutRowidAndACompositeKeyThatIsEdited", "SQLite",
     "CREATE TABLE W (GRP TEXT, K INTEGER, DATA BLOB, PRIMARY KEY (GRP, K)) WITHOUT ROWID;"
     "INSERT INTO W VALUES ('g', 1, NULL), ('g', 2, NULL), ('g''s', 3, x'00');",
     "W", "K", "GRP=moved", "DATA", "GRP=h;K=4",
     "DELETE FROM W WHERE K = 3; UPDATE W SET GRP = 'moved', DATA = {SMALL} WHERE K = 1;"
     "UPDATE W SET DATA = {LARGE} WHERE K = 2; INSERT INTO W (GRP, K) VALUES ('h', 4);"},
    {"ATriggerCopiesEveryWrittenRow", "SQLite",
     "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, NAME TEXT, BODY BLOB);"
     "CREATE TABLE HISTORY (ID INTEGER, NAME TEXT, BODY BLOB);"
     "CREATE TRIGGER KEEP_U AFTER UPDATE ON DOCS BEGIN INSERT INTO HISTORY VALUES (NEW.ID, NEW.NAME, NEW.BODY); END;"
     "CREATE TRIGGER KEEP_I AFTER INSERT ON DOCS BEGIN INSERT INTO HISTORY VALUES (NEW.ID, NEW.NAME, NEW.BODY); END;"
     "INSERT INTO DOCS VALUES (1, 'a', NULL), (2, 'b', NULL), (3, 'c', NULL); DELETE FROM HISTORY;",
     "DOCS", "ID", "", "BODY", "ID=4;NAME=new",
     "DELETE FROM DOCS WHERE ID = 3; UPDATE DOCS SET BODY = {SMALL} WHERE ID = 1;"
     "UPDATE DOCS SET BODY = {LARGE} WHERE ID = 2; INSERT INTO DOCS (ID, NAME) VALUES (4, 'new');"},
    // On Oracle a content up to 1 MiB is bound in the UPDATE itself, so the trigger copies it; a
    // larger one is written through the LOB's locator after the UPDATE, whose trigger copied the
    // empty LOB the UPDATE wrote (a LOB write fires no trigger).
    {"ATriggerCopiesEveryWrittenRowAndSeesALargeContentEmpty", "Oracle",
     "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, NAME TEXT, BODY BLOB);"
     "CREATE TABLE HISTORY (ID INTEGER, NAME TEXT, BODY BLOB);"
     "CREATE TRIGGER KEEP_U AFTER UPDATE ON DOCS BEGIN INSERT INTO HISTORY VALUES (NEW.ID, NEW.NAME, NEW.BODY); END;"
     "CREATE TRIGGER KEEP_I AFTER INSERT ON DOCS BEGIN INSERT INTO HISTORY VALUES (NEW.ID, NEW.NAME, NEW.BODY); END;"
     "INSERT INTO DOCS VALUES (1, 'a', NULL), (2, 'b', NULL), (3, 'c', NULL); DELETE FROM HISTORY;",
     "DOCS", "ID", "", "BODY", "ID=4;NAME=new",
     "DELETE FROM DOCS WHERE ID = 3; UPDATE DOCS SET BODY = {SMALL} WHERE ID = 1;"
     "UPDATE DOCS SET BODY = {LARGE} WHERE ID = 2; UPDATE HISTORY SET BODY = x'' WHERE ID = 2;"
     "INSERT INTO DOCS (ID, NAME) VALUES (4, 'new');"},
    // Oracle allows one LONG or LONG RAW column in a table; a LONG RAW is bound whole in its
    // statement, beside a BLOB that keeps its content.
    {"ALongRawBesideABlob", "Oracle",
     "CREATE TABLE OLD_DOCS (ID INTEGER PRIMARY KEY, NAME TEXT, SCAN LONG RAW, BODY BLOB);"
     "INSERT INTO OLD_DOCS VALUES (1, 'a', x'01', zeroblob(5000)), (2, 'b', x'03', zeroblob(5000)), (3, 'c', NULL, NULL);",
     "OLD_DOCS", "ID", "NAME=renamed", "SCAN", "ID=4;NAME=new",
     "DELETE FROM OLD_DOCS WHERE ID = 3; UPDATE OLD_DOCS SET NAME = 'renamed', SCAN = {SMALL} WHERE ID = 1;"
     "UPDATE OLD_DOCS SET SCAN = {LARGE} WHERE ID = 2; INSERT INTO OLD_DOCS (ID, NAME) VALUES (4, 'new');"},
    {"AUniqueBlobAndAnExpressionIndexAndACheckOnTheContent", "SQLite Oracle",
     "CREATE TABLE F (ID INTEGER PRIMARY KEY, DATA BLOB UNIQUE CHECK (DATA IS NULL OR substr(DATA, 1, 1) <> x'00'),"
     " NAME TEXT); CREATE INDEX F_HEAD ON F (substr(DATA, 1, 4));"
     "INSERT INTO F VALUES (1, x'01', 'a'), (2, x'02', 'b'), (3, x'03', 'c');",
     "F", "ID", "NAME=z", "DATA", "ID=4",
     "DELETE FROM F WHERE ID = 3; UPDATE F SET NAME = 'z', DATA = {SMALL} WHERE ID = 1;"
     "UPDATE F SET DATA = {LARGE} WHERE ID = 2; INSERT INTO F (ID) VALUES (4);"},
    {"KeywordNamesAndALongTextColumn", "SQLite Oracle",
     "CREATE TABLE \"order\" (\"group\" INTEGER PRIMARY KEY, \"select\" TEXT, \"from\" CLOB);"
     "INSERT INTO \"order\" VALUES (1, 'a', 'x'), (2, 'b', 'y'), (3, 'c', 'z');",
     "order", "group", "select=sel", "from", "group=4",
     "DELETE FROM \"order\" WHERE \"group\" = 3; UPDATE \"order\" SET \"select\" = 'sel', \"from\" = {SMALL_TEXT} "
     "WHERE \"group\" = 1; UPDATE \"order\" SET \"from\" = {LARGE_TEXT} WHERE \"group\" = 2;"
     "INSERT INTO \"order\" (\"group\") VALUES (4);"},
    {"ValuesKeepTheirKind", "SQLite",
     "CREATE TABLE S (ID INTEGER PRIMARY KEY, ANYTHING, BIG NUMERIC, DATA BLOB);"
     "INSERT INTO S VALUES (1, 7, 1, NULL), (2, 'text', 2, NULL), (3, 1.5, 3, NULL);",
     "S", "ID", "ANYTHING=8", "DATA", "ID=4;BIG=12345678901234567",
     "DELETE FROM S WHERE ID = 3; UPDATE S SET ANYTHING = 8, DATA = {SMALL} WHERE ID = 1;"
     "UPDATE S SET DATA = {LARGE} WHERE ID = 2; INSERT INTO S (ID, BIG) VALUES (4, 12345678901234567);"},
    {"CascadesAndDefaultsOfRequiredColumns", "SQLite Oracle",
     "CREATE TABLE P (ID INTEGER PRIMARY KEY, STATE TEXT NOT NULL DEFAULT 'new', DATA BLOB);"
     "CREATE TABLE C (P_ID INTEGER REFERENCES P (ID) ON DELETE CASCADE, V TEXT);"
     "INSERT INTO P (ID, DATA) VALUES (1, NULL), (2, NULL), (3, NULL); INSERT INTO C VALUES (1, 'a'), (3, 'c');",
     "P", "ID", "STATE=done", "DATA", "ID=4",
     "DELETE FROM P WHERE ID = 3; UPDATE P SET STATE = 'done', DATA = {SMALL} WHERE ID = 1;"
     "UPDATE P SET DATA = {LARGE} WHERE ID = 2; INSERT INTO P (ID) VALUES (4);"},
    {"TheIntegerPrimaryKeyItselfIsEdited", "SQLite",
     "CREATE TABLE D (ID INTEGER PRIMARY KEY, DATA BLOB); INSERT INTO D VALUES (1, NULL), (2, NULL), (3, NULL);",
     "D", "ID", "ID=10", "DATA", "ID=4",
     "DELETE FROM D WHERE ID = 3; UPDATE D SET ID = 10, DATA = {SMALL} WHERE ID = 1;"
     "UPDATE D SET DATA = {LARGE} WHERE ID = 2; INSERT INTO D (ID) VALUES (4);"},
    {"AFullTextTable", "SQLite",
     "CREATE VIRTUAL TABLE NOTES USING fts5(K, BODY);"
     "INSERT INTO NOTES VALUES ('1', 'alpha'), ('2', 'beta'), ('3', 'gamma');",
     "NOTES", "K", "BODY=delta", "", "K=4;BODY=omega",
     "DELETE FROM NOTES WHERE K = '3'; UPDATE NOTES SET BODY = 'delta' WHERE K = '1';"
     "INSERT INTO NOTES (K, BODY) VALUES ('4', 'omega');"},
    {"TheInternalTableOfAFullTextTable", "SQLite",
     "CREATE VIRTUAL TABLE NOTES USING fts5(BODY); INSERT INTO NOTES VALUES ('alpha');", "NOTES_content", "id", "",
     "", "", "", "内部のテーブル"},
    {"ATableCalledUserTablesAsTheListOfTables", "SQLite",
     "CREATE TABLE USER_TABLES (ID INTEGER PRIMARY KEY, TABLE_NAME TEXT, DATA BLOB);"
     "INSERT INTO USER_TABLES VALUES (1, 'a', NULL), (2, 'b', NULL), (3, 'c', NULL);",
     "USER_TABLES", "ID", "TABLE_NAME=renamed", "DATA", "ID=4;TABLE_NAME=new",
     "DELETE FROM USER_TABLES WHERE ID = 3; UPDATE USER_TABLES SET TABLE_NAME = 'renamed', DATA = {SMALL} WHERE ID = 1;"
     "UPDATE USER_TABLES SET DATA = {LARGE} WHERE ID = 2; INSERT INTO USER_TABLES (ID, TABLE_NAME) VALUES (4, 'new');"},
    {"NoRowIdAndNoKey", "SQLite",
     "CREATE TABLE N (rowid TEXT, oid TEXT, _rowid_ TEXT, DATA BLOB); INSERT INTO N VALUES ('1', '2', '3', NULL);",
     "N", "rowid", "", "", "", "", "rowid または主キー"},

    {"APartitionedTableWhoseRowsShareTheirPlaces", "PostgreSQL",
     "CREATE TABLE docs (id integer NOT NULL, part integer NOT NULL, name text, body bytea) PARTITION BY LIST (part);"
     "CREATE TABLE docs_a PARTITION OF docs FOR VALUES IN (1); CREATE TABLE docs_b PARTITION OF docs FOR VALUES IN (2);"
     "INSERT INTO docs VALUES (1, 1, 'a', NULL), (2, 2, 'b', NULL), (3, 1, 'c', NULL), (5, 2, 'e', NULL);",
     "docs", "id", "name=renamed", "body", "id=4;part=2",
     "DELETE FROM docs WHERE id = 3; UPDATE docs SET name = 'renamed', body = {SMALL} WHERE id = 1;"
     "UPDATE docs SET body = {LARGE} WHERE id = 2; INSERT INTO docs (id, part) VALUES (4, 2);"},
    {"ARowMovesToAnotherPartition", "PostgreSQL",
     "CREATE TABLE docs (id integer NOT NULL, part integer NOT NULL, body bytea) PARTITION BY LIST (part);"
     "CREATE TABLE docs_a PARTITION OF docs FOR VALUES IN (1); CREATE TABLE docs_b PARTITION OF docs FOR VALUES IN (2);"
     "INSERT INTO docs VALUES (1, 1, NULL), (2, 2, NULL), (3, 1, NULL), (7, 2, NULL);",
     "docs", "id", "part=2", "body", "id=4;part=1",
     "DELETE FROM docs WHERE id = 3; UPDATE docs SET part = 2, body = {SMALL} WHERE id = 1;"
     "UPDATE docs SET body = {LARGE} WHERE id = 2; INSERT INTO docs (id, part) VALUES (4, 1);"},
    {"AnInheritedTable", "PostgreSQL",
     "CREATE TABLE base (id integer, name text, body bytea); CREATE TABLE child (extra text) INHERITS (base);"
     "INSERT INTO base VALUES (1, 'a', NULL), (3, 'c', NULL); INSERT INTO child VALUES (2, 'b', NULL, 'x'), (9, 'i', NULL, 'y');",
     "base", "id", "name=renamed", "body", "id=4",
     "DELETE FROM base WHERE id = 3; UPDATE base SET name = 'renamed', body = {SMALL} WHERE id = 1;"
     "UPDATE base SET body = {LARGE} WHERE id = 2; INSERT INTO base (id) VALUES (4);"},
    {"NamesThatDifferOnlyInCase", "PostgreSQL",
     "CREATE TABLE \"Docs\" (id integer PRIMARY KEY, \"Name\" text, name text, \"BODY\" bytea, body bytea);"
     "CREATE TABLE docs (id integer PRIMARY KEY, body bytea);"
     "INSERT INTO \"Docs\" VALUES (1, 'A', 'a', NULL, NULL), (2, 'B', 'b', NULL, NULL), (3, 'C', 'c', NULL, NULL);"
     "INSERT INTO docs VALUES (1, NULL), (2, NULL);",
     "Docs", "id", "name=lower", "BODY", "id=4;Name=Upper",
     "DELETE FROM \"Docs\" WHERE id = 3; UPDATE \"Docs\" SET name = 'lower', \"BODY\" = {SMALL} WHERE id = 1;"
     "UPDATE \"Docs\" SET \"BODY\" = {LARGE} WHERE id = 2; INSERT INTO \"Docs\" (id, \"Name\") VALUES (4, 'Upper');"},
    {"KeywordNamesIdentitiesAndDefaults", "PostgreSQL",
     "CREATE TABLE \"user\" (\"order\" integer GENERATED ALWAYS AS IDENTITY, \"group\" serial NOT NULL,"
     " k integer NOT NULL, state text NOT NULL DEFAULT 'new', made timestamp NOT NULL DEFAULT '2026-01-02 03:04:05',"
     " size bigint GENERATED ALWAYS AS (k * 10) STORED, amount numeric(30, 10), data bytea);"
     "INSERT INTO \"user\" (k, amount) VALUES (1, 0.1), (2, 12345678901234567890.0123456789), (3, NULL);",
     "user", "k", "amount=98765432109876543210.0123456789", "data", "k=4",
     "DELETE FROM \"user\" WHERE k = 3; UPDATE \"user\" SET amount = 98765432109876543210.0123456789,"
     " data = {SMALL} WHERE k = 1; UPDATE \"user\" SET data = {LARGE} WHERE k = 2; INSERT INTO \"user\" (k) VALUES (4);"},
    {"DomainsOverByteaAndOverText", "PostgreSQL",
     "CREATE DOMAIN image AS bytea CHECK (octet_length(VALUE) < 8000000); CREATE DOMAIN photo AS image;"
     "CREATE DOMAIN label AS text CHECK (VALUE <> ''); CREATE DOMAIN caption AS label;"
     "CREATE TABLE docs (id integer PRIMARY KEY, name caption, body photo, thumb image);"
     "INSERT INTO docs VALUES (1, 'a', NULL, '\\x01'), (2, 'b', '\\x02', NULL), (3, 'c', NULL, NULL);",
     "docs", "id", "name=C:\\temp\\new", "body", "id=4;name=new",
     "DELETE FROM docs WHERE id = 3; UPDATE docs SET name = 'C:\\temp\\new', body = {SMALL} WHERE id = 1;"
     "UPDATE docs SET body = {LARGE} WHERE id = 2; INSERT INTO docs (id, name) VALUES (4, 'new');"},
    {"AViewOpenedByName", "PostgreSQL",
     "CREATE TABLE docs (id integer PRIMARY KEY, body bytea); INSERT INTO docs VALUES (1, '\\x01'), (2, NULL);"
     "CREATE VIEW recent AS SELECT id, body FROM docs WHERE id > 0;",
     "recent", "id", "", "", "", "", "はビューなので、読み取り専用で開きました"},
    {"AViewOpenedByNameOnOracle", "Oracle",
     "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, BODY BLOB); INSERT INTO DOCS VALUES (1, x'01'), (2, NULL);"
     "CREATE VIEW RECENT AS SELECT ID, BODY FROM DOCS WHERE ID > 0;",
     "RECENT", "ID", "", "", "", "", "はビューなので、読み取り専用で開きました"},
    {"AMaterializedViewOpenedByName", "PostgreSQL",
     "CREATE TABLE docs (id integer PRIMARY KEY, body bytea); INSERT INTO docs VALUES (1, '\\x01'), (2, NULL);"
     "CREATE MATERIALIZED VIEW kept AS SELECT id, body FROM docs;",
     "kept", "id", "", "", "", "", "はビューなので、読み取り専用で開きました"},
    {"ATriggerThatKeepsHistory", "PostgreSQL",
     "CREATE TABLE docs (id integer PRIMARY KEY, body bytea); CREATE TABLE history (id integer, body bytea);"
     "CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT INTO history VALUES (NEW.id, NEW.body);"
     " RETURN NEW; END $$; CREATE TRIGGER keep AFTER INSERT OR UPDATE ON docs FOR EACH ROW EXECUTE FUNCTION keep();"
     "INSERT INTO docs VALUES (1, NULL), (2, NULL), (3, NULL); DELETE FROM history;",
     "docs", "id", "", "body", "id=4",
     "DELETE FROM docs WHERE id = 3; UPDATE docs SET body = {SMALL} WHERE id = 1;"
     "UPDATE docs SET body = {LARGE} WHERE id = 2; INSERT INTO docs (id) VALUES (4);"},
};

// Each case on each database it names.
struct HostileRun {
    // Points into kCases, a static array, so it stays valid for as long as the parameter does.
    const HostileCase* table;
    std::string backend;
};

// Splits each case's backends on blanks, so a case naming "SQLite Oracle" gives two runs.
std::vector<HostileRun> Runs() {
    std::vector<HostileRun> runs;
    for (const HostileCase& c : kCases) {
        std::istringstream names(c.backends);
        for (std::string name; names >> name;) runs.push_back({&c, name});
    }
    return runs;
}

class HostileTablesTest : public ::testing::TestWithParam<HostileRun> {};

// Replaces every occurrence of each mark, searching from the start each time; the loop ends
// because no replacement contains a mark. {SMALL} does not match inside {SMALL_TEXT}, whose text
// continues with an underscore where {SMALL} has its brace.
std::string Expand(std::string sql, const ShellDatabase& db) {
    const std::pair<const char*, std::string> marks[] = {
        {"{SMALL}", db.CountersSql(kSmallCounters, false)},
        {"{LARGE}", db.CountersSql(kLargeCounters, false)},
        {"{SMALL_TEXT}", db.CountersSql(kSmallCounters, true)},
        {"{LARGE_TEXT}", db.CountersSql(kLargeCounters, true)},
    };
    for (const auto& [mark, with] : marks)
        for (std::size_t at; (at = sql.find(mark)) != std::string::npos;) sql.replace(at, std::strlen(mark), with);
    return sql;
}

// "A=1;B=2" into its pairs.
std::vector<std::pair<std::string, std::string>> Assignments(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ';');) {
        const std::size_t eq = part.find('=');
        if (eq != std::string::npos) out.emplace_back(part.substr(0, eq), part.substr(eq + 1));
    }
    return out;
}

// Returns null when the backend cannot run here: PostgreSQL only with a server URL configured,
// Oracle only in builds that define the library's path.
std::unique_ptr<ShellDatabase> MakeDatabase(const std::string& backend) {
    if (backend == "SQLite") return std::make_unique<SqliteShell>();
    if (backend == "PostgreSQL" && PgSideDoor::ServerUrl()) return std::make_unique<PostgresShell>();
#ifdef QUILLAN_OCI_DOUBLE
    if (backend == "Oracle") return std::make_unique<OracleDoubleShell>();
#endif
    return nullptr;
}

TEST_P(HostileTablesTest, EveryChangeLandsOnItsRowAndColumnAndNothingElseChanges) {
    const HostileCase& c = *GetParam().table;
    const std::string& backend = GetParam().backend;
    // Two databases of the same kind built from the same schema: the data layer changes one, plain
    // SQL changes the other, and then they are compared.
    std::unique_ptr<ShellDatabase> mine = MakeDatabase(backend), reference = MakeDatabase(backend);
    // Only mine is checked; reference is made the same way and is null exactly when mine is.
    if (!mine) GTEST_SKIP() << backend << " is not configured";
    mine->Run(c.schema);
    reference->Run(c.schema);

    QTemporaryDir files;
    const std::string small = files.path().toStdString() + "/small.bin", large = files.path().toStdString() + "/large.bin";
    std::ofstream(small, std::ios::binary) << Counters(kSmallCounters);
    std::ofstream(large, std::ios::binary) << Counters(kLargeCounters);

    TOracleSession session(nullptr);
    session.SetLogonUsername(mine->LogonUser());
    session.SetLogonDatabase(mine->Logon());
    session.LogOn();
    TOracleDataSet ds(nullptr);
    ds.SetSession(&session);
    // Cached updates keep every change until the single ApplyUpdates call, matching the
    // reference's single transaction.
    ds.SetCachedUpdates(true);
    ds.SetLockingMode(lmLockImmediate);
    ds.SetRefreshOptions(roBeforeEdit | roAfterInsert | roAfterUpdate | roAllFields);
    // The table name is quoted, so keyword names such as order and mixed-case ones such as Docs
    // reach the statement as they are.
    for (const std::string& line : testdata::TableStatement("\"" + std::string(c.table) + "\"")) ds.SQL().Add(line);
    ds.Open();
    // Fetching every row first lets moveTo scan all RecordCount rows for any key.
    ds.FetchAll();

    if (*c.readOnly) {
        EXPECT_TRUE(ds.ReadOnly());
        // Reasons are held in the ANSI code page, so the expected UTF-8 fragment is converted
        // before the search.
        EXPECT_NE(ds.ReadOnlyReason().find(win32::Utf8ToAnsi(c.readOnly)), std::string::npos) << ds.ReadOnlyReason();
        const std::vector<std::string> before = mine->Dump();
        // Edit must refuse with an EDatabaseError carrying the very reason the data set reports;
        // any other exception type escapes and fails the test.
        try {
            ds.Edit();
            ADD_FAILURE() << "a read-only table went into edit mode";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), ds.ReadOnlyReason());
        }
        // The database must read back exactly as it did before the attempted edit.
        EXPECT_EQ(mine->Dump(), before);
        return;
    }
    ASSERT_FALSE(ds.ReadOnly()) << ds.ReadOnlyReason();

    // Finds a row by its key's text rather than its position, so a delete that shifts later rows
    // does not matter. FAIL inside the lambda returns from the lambda only, so the test then goes
    // on from whatever row is current.
    auto moveTo = [&](const std::string& key) {
        for (int row = 0; row < ds.RecordCount(); ++row) {
            ds.SetCurrentRow(row);
            if (ds.FieldByName(c.key)->AsString() == key) return;
        }
        FAIL() << "no row with " << c.key << " = " << key;
    };
    // Row 3 is deleted before row 1 is edited, the same steps in the same order as the reference
    // script.
    moveTo("3");
    ds.Delete();
    moveTo("1");
    ds.Edit();
    for (const auto& [column, text] : Assignments(c.edit)) ds.FieldByName(column)->SetAsString(text);
    // Skipped when the case has no BLOB column, as for the full-text table; the static_cast takes
    // the named column to be a TBlobField.
    if (*c.blob) static_cast<TBlobField*>(ds.FieldByName(c.blob))->LoadFromFile(small);
    ds.Post();
    if (*c.blob) {
        moveTo("2");
        ds.Edit();
        static_cast<TBlobField*>(ds.FieldByName(c.blob))->LoadFromFile(large);
        ds.Post();
    }
    ds.Append();
    for (const auto& [column, text] : Assignments(c.append)) ds.FieldByName(column)->SetAsString(text);
    ds.Post();
    session.ApplyUpdates({&ds}, true);

    // One transaction, as the program's save: a full-text index lays out its segments by them.
    reference->Run("BEGIN;\n" + Expand(c.expected, *reference) + "\nCOMMIT;");
    // Compared as whole lists of lines, so a change on the wrong row or column, a lost row or an
    // extra row each fails.
    EXPECT_EQ(mine->Dump(), reference->Dump());

    // The cell saved to a file holds the file that went in, read back from the database.
    if (*c.blob) {
        moveTo("2");
        const std::string saved = files.path().toStdString() + "/saved.bin";
        static_cast<TBlobField*>(ds.FieldByName(c.blob))->SaveToFile(saved);
        std::ifstream in(saved, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // == inside EXPECT_TRUE keeps a mismatch from printing two 5 MiB strings; only the saved
        // size is streamed.
        EXPECT_TRUE(bytes == Counters(kLargeCounters)) << "saved " << bytes.size() << " bytes";
    }
}

// The test name is the backend, an underscore and the case name, for example
// SQLite_NoRowIdAndNoKey.
INSTANTIATE_TEST_SUITE_P(Tables, HostileTablesTest, ::testing::ValuesIn(Runs()),
                         [](const auto& info) { return info.param.backend + "_" + info.param.table->name; });

}  // namespace

namespace {

// SQLite keeps what it is given: a number or a text in a BLOB column is sized, read and saved to a
// file as the bytes SQLite gives for it, never with SQLite's own English refusal.
TEST(HostileSqliteValues, ANumberOrTextInABlobColumnIsSizedAndSavedAsItsBytes) {
    SqliteShell db;
    db.Run("CREATE TABLE B (ID INTEGER PRIMARY KEY, DATA BLOB);"
           "INSERT INTO B VALUES (1, 12345), (2, 'text'), (3, 2.5), (4, x'00ff'), (5, 'ファイル名.txt');");
    TOracleSession session(nullptr);
    session.SetLogonDatabase(db.Logon());
    session.LogOn();
    TOracleDataSet ds(nullptr);
    ds.SetSession(&session);
    ds.SetCachedUpdates(true);
    for (const std::string& line : testdata::TableStatement("\"B\"")) ds.SQL().Add(line);
    ds.Open();
    QTemporaryDir dir;
    // A text is as many bytes as its UTF-8 takes (19 here), not as many as its characters (9).
    const std::vector<std::string> expected{"12345", "text", "2.5", std::string("\0\xff", 2), "ファイル名.txt"};
    // The loop relies on the five rows coming in ID order. The integer and real stored in the BLOB
    // column keep their kind, so their bytes are their text forms, "12345" and "2.5". The x'00ff'
    // value holds a zero byte, so its expected string is built with an explicit length.
    ASSERT_EQ(ds.RecordCount(), 5);
    for (int row = 0; row < 5; ++row) {
        ds.SetCurrentRow(row);
        auto* field = static_cast<TBlobField*>(ds.FieldByName("DATA"));
        const std::string& want = expected[static_cast<std::size_t>(row)];
        // Expected sizes in row order are 5, 4, 3, 2 and 19 bytes.
        EXPECT_EQ(field->BlobSize(), static_cast<std::int64_t>(want.size())) << row;
        const std::string file = dir.path().toStdString() + "/" + std::to_string(row);
        field->SaveToFile(file);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), want) << row;
    }
}

}  // namespace

namespace {

// The list of tables is the program's own and stands in no database: a table of the user's that
// takes its name is listed among the others and opens as itself.
TEST(HostileNames, ATableCalledUserTablesIsListedLikeAnyOther) {
    // Each backend's tables are created through its shell; a PostgreSQL that is not configured is
    // passed over without a skip.
    for (const std::string backend : {"SQLite", "PostgreSQL"}) {
        SCOPED_TRACE(backend);
        std::unique_ptr<ShellDatabase> db = MakeDatabase(backend);
        if (!db) continue;
        db->Run("CREATE TABLE \"USER_TABLES\" (ID INTEGER PRIMARY KEY, TABLE_NAME TEXT);"
                "CREATE TABLE OTHER (ID INTEGER PRIMARY KEY);"
                "INSERT INTO \"USER_TABLES\" VALUES (1, 'not a table name');");
        TOracleSession session(nullptr);
        session.SetLogonDatabase(db->Logon());
        session.LogOn();
        TOracleDataSet list(nullptr);
        list.SetSession(&session);
        // A plain query over USER_TABLES, the name of the program's table list. The expected names
        // show it must return the tables and not the user's row 'not a table name'.
        for (const char* line : {"select", "  TABLE_NAME", "from", "  USER_TABLES", "order by", "  TABLE_NAME"})
            list.SQL().Add(line);
        list.Open();
        list.FetchAll();
        std::vector<std::string> names;
        for (int row = 0; row < list.RecordCount(); ++row) names.push_back(list.DisplayText(row, 0));
        // Sorting makes the check independent of the list's own order.
        std::sort(names.begin(), names.end());
        // PostgreSQL keeps the quoted USER_TABLES in upper case but folds the unquoted OTHER to
        // other. In byte order upper case sorts first, so SQLite gives OTHER, USER_TABLES and
        // PostgreSQL gives USER_TABLES, other.
        EXPECT_EQ(names, (std::vector<std::string>{backend == "SQLite" ? "OTHER" : "USER_TABLES",
                                                   backend == "SQLite" ? "USER_TABLES" : "other"}));
    }
}

}  // namespace
