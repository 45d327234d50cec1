// Database errors told in Japanese: each kind's sentence first, the database's own text on the
// next line; the error numbers the program relies on stay as they were.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <string_view>

#include "data/DataFixture.h"
#include "platform/data/drivers/ErrorKinds.h"
#include "platform/win32/CodePage.h"

using namespace testdata;
using data::ErrorKind;

namespace {

// One row of the table below: a primary or extended SQLite result code, the message text SQLite
// gave with it, and the kind SqliteErrorKind must derive from the pair.
struct SqliteCase {
    int code;
    const char* text;
    ErrorKind kind;
};

// The code alone is not expected to decide. The two SQLITE_CONSTRAINT_CHECK rows share a code yet
// expect CheckViolated for "QTY >= 0" and ValueTooLong for "length(CODE) <= 5", so the text must
// be read even when the code is extended. A primary-key failure carries "UNIQUE" wording and must
// still give UniqueViolated. SQLITE_CONSTRAINT_TRIGGER, whose text is the trigger's own, falls to
// Other.
TEST(ErrorKinds, SqliteCodesAndTextsNameTheKind) {
    const SqliteCase cases[] = {
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: UNIQ.CODE",
         ErrorKind::UniqueViolated},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: T.ID", ErrorKind::UniqueViolated},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: T.CODE",
         ErrorKind::NotNullViolated},
        {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed",
         ErrorKind::ForeignKeyViolated},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: QTY >= 0", ErrorKind::CheckViolated},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: length(CODE) <= 5",
         ErrorKind::ValueTooLong},
        {SQLITE_CONSTRAINT_DATATYPE, "cannot store TEXT value in INTEGER column T.QTY",
         ErrorKind::InvalidValue},
        {SQLITE_TOOBIG, "string or blob too big", ErrorKind::ValueTooLong},
        {SQLITE_READONLY, "attempt to write a readonly database", ErrorKind::ReadOnlyDatabase},
        {SQLITE_READONLY_DBMOVED, "attempt to write a readonly database",
         ErrorKind::ReadOnlyDatabase},
        {SQLITE_FULL, "database or disk is full", ErrorKind::DiskFull},
        {SQLITE_BUSY, "database is locked", ErrorKind::Busy},
        {SQLITE_BUSY_SNAPSHOT, "database is locked", ErrorKind::Busy},
        {SQLITE_LOCKED_SHAREDCACHE, "database table is locked", ErrorKind::Busy},
        {SQLITE_CORRUPT, "database disk image is malformed", ErrorKind::DatabaseDamaged},
        {SQLITE_NOTADB, "file is not a database", ErrorKind::DatabaseDamaged},
        {SQLITE_IOERR_WRITE, "disk I/O error", ErrorKind::DiskIo},
        {SQLITE_AUTH, "not authorized", ErrorKind::NoPrivilege},
        // Without the extended code, the text's words decide.
        {SQLITE_CONSTRAINT, "UNIQUE constraint failed: T.CODE", ErrorKind::UniqueViolated},
        {SQLITE_CONSTRAINT, "NOT NULL constraint failed: T.CODE", ErrorKind::NotNullViolated},
        {SQLITE_CONSTRAINT, "CHECK constraint failed: positive", ErrorKind::CheckViolated},
        {SQLITE_ERROR, "no such table: NOPE", ErrorKind::Other},
        {SQLITE_CONSTRAINT_TRIGGER, "the trigger's own words", ErrorKind::Other},
    };
    // The streamed code and text name the failing row; without them a failure would show only the
    // two enum values.
    for (const SqliteCase& c : cases) {
        EXPECT_EQ(data::SqliteErrorKind(c.code, c.text), c.kind) << c.code << " " << c.text;
    }
}

// Five-character SQLSTATE codes mapped many to one: 22P02 and 22007 both give InvalidValue, and
// 40P01 and 40001 both give Conflict. A state with no kind of its own, the empty string included,
// must give Other rather than fail.
TEST(ErrorKinds, PostgresStatesNameTheKind) {
    const std::pair<const char*, ErrorKind> cases[] = {
        {"23505", ErrorKind::UniqueViolated},
        {"23502", ErrorKind::NotNullViolated},
        {"23503", ErrorKind::ForeignKeyViolated},
        {"23514", ErrorKind::CheckViolated},
        {"22001", ErrorKind::ValueTooLong},
        {"22003", ErrorKind::ValueOutOfRange},
        {"22P02", ErrorKind::InvalidValue},
        {"22007", ErrorKind::InvalidValue},
        {"25006", ErrorKind::ReadOnlyDatabase},
        {"53100", ErrorKind::DiskFull},
        {"55P03", ErrorKind::Busy},
        {"40P01", ErrorKind::Conflict},
        {"40001", ErrorKind::Conflict},
        {"42501", ErrorKind::NoPrivilege},
        {"XX001", ErrorKind::DatabaseDamaged},
        {"58030", ErrorKind::DiskIo},
        {"42P01", ErrorKind::Other},
        {"", ErrorKind::Other},
    };
    for (const auto& [state, kind] : cases)
        EXPECT_EQ(data::PostgresErrorKind(state), kind) << state;
}

// Walks the enum by its integer values from Other to DiskIo, so it relies on those two being its
// first and last kinds with no gaps between; a kind placed outside that range would go unchecked.
TEST(ErrorKinds, EveryKindHasItsOwnJapaneseSentenceSayingWhatToDo) {
    std::set<std::string_view> seen;
    for (int k = static_cast<int>(ErrorKind::Other);
         k <= static_cast<int>(ErrorKind::DiskIo); ++k) {
        const std::string_view sentence = data::ErrorKindSentence(static_cast<ErrorKind>(k));
        // Every sentence must end in the same request form, so each tells the user what to do and
        // not only what went wrong.
        EXPECT_TRUE(sentence.ends_with("ください。")) << k << " " << sentence;
        // insert's second member is false when the sentence was already seen, so two kinds sharing
        // one sentence fail here.
        EXPECT_TRUE(seen.insert(sentence).second) << "two kinds share " << sentence;
    }
}

// Both builders must give the kind's sentence, one newline, then the database's text unchanged.
TEST(ErrorKinds, TheMessageIsTheSentenceThenTheDatabasesTextOnTheNextLine) {
    const std::string text = "UNIQUE constraint failed: UNIQ.CODE";
    EXPECT_EQ(data::SqliteErrorMessage(SQLITE_CONSTRAINT_UNIQUE, text),
              std::string(data::ErrorKindSentence(ErrorKind::UniqueViolated)) + "\n" + text);
    // The 22001 sentence is written out in full, so this check pins its exact wording and not only
    // that the message starts with the ValueTooLong sentence.
    EXPECT_EQ(data::PostgresErrorMessage("22001", "value too long for type character varying(5)"),
              "値が列に入る長さを超えています。値を短くしてから、もう一度保存してください。\n"
              "value too long for type character varying(5)");
    // Nothing more known: still a Japanese sentence before the database's text.
    EXPECT_EQ(data::SqliteErrorMessage(SQLITE_ERROR, "no such table: NOPE"),
              std::string(data::ErrorKindSentence(ErrorKind::Other)) + "\nno such table: NOPE");
    // An unknown state still yields the Other sentence before the text, and the quotes around the
    // relation name pass through as they are.
    EXPECT_EQ(data::PostgresErrorMessage("42P01", "relation \"NOPE\" does not exist"),
              std::string(data::ErrorKindSentence(ErrorKind::Other)) + "\nrelation \"NOPE\" does not exist");
}

// Through a real database file and a real server: what the data layer raises when a save fails.
const char* const kSchema = R"(
CREATE TABLE PARTS (
  PART_ID  INTEGER NOT NULL PRIMARY KEY,
  CODE     VARCHAR(5) NOT NULL UNIQUE,
  QTY      INTEGER check (QTY >= 0)
);
INSERT INTO PARTS (PART_ID, CODE, QTY) VALUES (1, 'A', 1);
)";

// Runs each test once per backend name given at instantiation. Each test starts from the PARTS
// schema with its one row, so a second CODE 'A' breaks UNIQUE and a negative QTY breaks the CHECK.
class DatabaseErrorTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // When the base fixture has skipped this backend, nothing is connected and session and
        // parts stay null.
        if (IsSkipped()) return;
        session = Connect(kSchema);
        parts = DataSet(*session, TableStatement("PARTS", false));
        parts->Open();
    }

    // Appends one row and saves it; the error the save raised.
    EOracleError SaveNewRow(const std::string& code, int qty) {
        parts->Append();
        parts->FieldByName("CODE")->SetAsString(code);
        parts->FieldByName("QTY")->SetAsInteger(qty);
        parts->Post();
        try {
            // Only the apply is inside the try: an exception from Append, the field setters or
            // Post escapes and fails the test rather than being taken for the save's error.
            session->ApplyUpdates({parts.get()}, true);
        } catch (const EOracleError& e) {
            return e;
        }
        // Reaching here means the save went through; the empty error with code 0 then makes the
        // caller's expectations fail as well.
        ADD_FAILURE() << "saved";
        return EOracleError(0, "");
    }

    // As messages carry it: in the ANSI code page.
    static std::string Sentence(ErrorKind kind) {
        // ErrorKindSentence gives UTF-8, so without this conversion comparing its bytes with
        // e.Message() would fail on every Japanese character.
        return win32::Utf8ToAnsi(std::string(data::ErrorKindSentence(kind)));
    }

    std::unique_ptr<TOracleSession> session;
    std::unique_ptr<TOracleDataSet> parts;
};

TEST_P(DatabaseErrorTest, AUniqueViolationKeepsNumber1AndTheConstraintAndShowsBothTexts) {
    const EOracleError e = SaveNewRow("A", 2);
    // A unique violation must report error number 1 on every backend.
    EXPECT_EQ(e.ErrorCode(), 1);
    const std::map<std::string, std::string> constraint = {
        {"SQLite", "PARTS.CODE"}, {"PostgreSQL", "PARTS_CODE_key"}, {"Oracle", "SYS_C_PARTS_CODE"}};
    // at() throws for a backend name missing from the map, so a new instantiation value needs its
    // constraint name here.
    EXPECT_EQ(e.ConstraintName(), constraint.at(GetParam()));
    const std::string head = Sentence(ErrorKind::UniqueViolated) + "\n";
    // substr stops at the message's end, so a message shorter than the head gives a failed
    // comparison rather than an exception.
    EXPECT_EQ(e.Message().substr(0, head.size()), head) << e.Message();
    // The search starts after the head, so the database's text must appear in the part after the
    // sentence and cannot be matched inside the sentence.
    EXPECT_NE(e.Message().find(backend_->UniqueViolationText(), head.size()), std::string::npos)
        << e.Message();
}

TEST_P(DatabaseErrorTest, ACheckViolationShowsTheSentenceAndTheDatabasesText) {
    const EOracleError e = SaveNewRow("B", -1);
    const std::string head = Sentence(ErrorKind::CheckViolated) + "\n";
    EXPECT_EQ(e.Message().substr(0, head.size()), head) << e.Message();
    const std::map<std::string, std::string> native = {{"SQLite", "CHECK constraint failed"},
                                                       {"PostgreSQL", "violates check constraint"},
                                                       {"Oracle", "ORA-02290: check constraint"}};
    EXPECT_NE(e.Message().find(native.at(GetParam()), head.size()), std::string::npos)
        << e.Message();
}

// The lambda returns the parameter as the test's name, so each backend name must consist only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseErrorTest, ::testing::Values("SQLite", "PostgreSQL", "Oracle"),
                         [](const auto& info) { return info.param; });

}  // namespace
