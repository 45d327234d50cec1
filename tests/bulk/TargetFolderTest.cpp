// The folder a save of many files writes into: a file appears whole under its name or not at all,
// a name that exists is replaced only when asked, and nothing is left or written beside it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "bulk/TargetFolder.h"
#include "platform/data/NativeFile.h"

namespace {

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class TargetFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        folder = dir.filePath("out");
        ASSERT_EQ(target.Open(folder), 0);
    }
    // Writes `bytes` into a new hidden file and places it as `name`; the system's code.
    int Save(const QString& name, const std::string& bytes, bool replace) {
        bulk::TargetFolder::Part part;
        if (const int err = target.Create(part)) return err;
        EXPECT_EQ(data::native::Write(part.file, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(target.Finish(part), 0);
        const int err = target.Place(part, name, replace);
        if (err) target.Discard(part);
        return err;
    }
    QStringList Entries() const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    QTemporaryDir dir;
    QString folder;
    bulk::TargetFolder target;
};

TEST_F(TargetFolderTest, AFileAppearsWholeUnderItsNameAndAnExistingOneOnlyWhenAsked) {
    EXPECT_FALSE(target.Exists("報告書.pdf"));
    ASSERT_EQ(Save("報告書.pdf", "first", false), 0);
    EXPECT_TRUE(target.Exists("報告書.pdf"));
    EXPECT_EQ(Contents(folder + "/報告書.pdf"), "first");

    EXPECT_NE(Save("報告書.pdf", "second", false), 0) << "a name that appeared meanwhile stays as it was";
    EXPECT_EQ(Contents(folder + "/報告書.pdf"), "first");
    ASSERT_EQ(Save("報告書.pdf", "third", true), 0);
    EXPECT_EQ(Contents(folder + "/報告書.pdf"), "third");
    EXPECT_EQ(Entries(), QStringList{"報告書.pdf"}) << "no hidden file is left";
}

TEST_F(TargetFolderTest, ADiscardedFileLeavesNothingAndAFolderThatIsNoneIsRefused) {
    bulk::TargetFolder::Part part;
    ASSERT_EQ(target.Create(part), 0);
    ASSERT_EQ(data::native::Write(part.file, "abc", 3), 0);
    target.Discard(part);
    EXPECT_TRUE(Entries().isEmpty());

    bulk::TargetFolder missing;
    EXPECT_NE(missing.Open(dir.filePath("nowhere")), 0);
    QFile file(dir.filePath("plain.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    bulk::TargetFolder notAFolder;
    EXPECT_NE(notAFolder.Open(dir.filePath("plain.txt")), 0);
}

}  // namespace
