// The data layer on a SQLite file on Windows, beneath the window: a file with a Japanese name goes
// into a BLOB of a database with a Japanese name and comes back byte for byte through a save; a
// row another connection is writing is error 54 (Windows locks the file per handle, as between
// programs); PostgreSQL is refused saying that the Linux program opens it. Needs no Qt: scripts/windows
// win32 runs it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/DataTexts.h"
#include "platform/data/FileIO.h"
#include "platform/data/NativeFile.h"
#include "platform/data/OracleError.h"
#include "platform/data/Value.h"
#include "platform/data/drivers/Driver.h"
#include "platform/win32/CodePage.h"

#include <windows.h>

#include "platform/win32/windows/WideText.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& utf8) { return win32::Utf8ToWide(utf8); }
std::string Utf8(const std::wstring& wide) { return win32::WideToUtf8(wide); }

void WriteFile(const std::string& path, const std::string& bytes) {
    data::ReplacingFile file(path);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

std::string ReadAll(data::BlobReader& reader) {
    std::string all(static_cast<std::size_t>(reader.Size()), '\0');
    std::size_t done = 0;
    while (done < all.size()) {
        const std::size_t n = reader.Read(static_cast<std::int64_t>(done), all.data() + done, all.size() - done);
        if (n == 0) break;
        done += n;
    }
    all.resize(done);
    return all;
}

class SqliteOnWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        folder = Utf8((fs::path(Wide(data::native::TemporaryFolder())) /
                       (L"quillan-sqlite-" + std::to_wstring(serial++)))
                          .wstring());
        fs::remove_all(fs::path(Wide(folder)));
        fs::create_directories(fs::path(Wide(folder)));
        database = folder + "\\文書.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE DOCS (DOC_ID INTEGER PRIMARY KEY, NAME TEXT, BODY BLOB)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(fs::path(Wide(folder)), ignored);
    }
    // A connection as the logon makes it: the database text is in the ANSI code page.
    std::unique_ptr<data::Connection> Connect() const {
        return data::Connect({"", "", win32::Utf8ToAnsi(database)});
    }

    std::string folder;
    std::string database;
};

TEST_F(SqliteOnWindowsTest, AFileGoesIntoABlobAndComesBackByteForByte) {
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 999) % 256);
    WriteFile(folder + "\\写真.bin", bytes);

    std::string rowId;
    {
        auto connection = Connect();
        data::Connection::Apply apply(*connection);
        rowId = connection->InsertRow(
            "DOCS", {{"NAME", std::string("写真.bin")}, {"BODY", data::BlobContent::FromFile(folder + "\\写真.bin")}});
        apply.Commit();
    }
    auto connection = Connect();
    auto reader = connection->OpenBlob("DOCS", "BODY", rowId);
    ASSERT_EQ(reader->Size(), static_cast<std::int64_t>(bytes.size()));
    const std::string stored = ReadAll(*reader);
    WriteFile(folder + "\\写真-戻り.bin", stored);
    EXPECT_TRUE(data::BlobContent::FromFile(folder + "\\写真-戻り.bin")->ReadAll() == bytes);
}

TEST_F(SqliteOnWindowsTest, ARowAnotherConnectionIsWritingIsError54) {
    std::string rowId;
    auto first = Connect();
    {
        data::Connection::Apply apply(*first);
        rowId = first->InsertRow("DOCS", {{"NAME", std::string("a")}});
        apply.Commit();
    }
    auto second = Connect();
    first->LockRow("DOCS", rowId);
    {
        data::Connection::Apply apply(*first);
        first->UpdateRow("DOCS", rowId, {{"NAME", std::string("b")}});
        apply.Keep();
    }
    try {
        second->LockRow("DOCS", rowId);
        ADD_FAILURE() << "the second connection got the row";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 54);
    }
    first->Rollback();
}

TEST(PostgresOnWindows, IsRefusedSayingThatTheLinuxProgramOpensIt) {
    try {
        data::Connect({"", "", "postgresql://quillan@127.0.0.1/quillan"});
        ADD_FAILURE() << "connected";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kPostgresMissing));
    }
}

}  // namespace
