// Files loaded by the hundred are read where they lie while nobody writes them: whatever another
// program then does to a file, what was loaded reads back as it was, and the writer gets through.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Value.h"

namespace {

// Counts this process's open descriptors from /proc/self/fd. Only differences between two counts
// are used, so a descriptor the listing itself opens cancels out.
int OpenDescriptors() { return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

// 200 << 10 = 204,800 bytes, each (i * 31 + k * 7) % 251. File 1 starts with bytes 31, 38, 45, so
// the files differ from one another and a changed or reset byte changes the content.
std::string Content(int i) {
    std::string bytes(std::size_t{200} << 10, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((i * 31 + k * 7) % 251);
    return bytes;
}

void Write(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The write's result is not checked, and ASSERT_TRUE on the open returns from this helper
    // only.
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string Read(const QString& path) {
    QFile f(path);
    // "(gone)" stands for a file that cannot be opened; the writers that take the path away expect
    // exactly this.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(gone)");
}

// Whether this machine lets the program hold files in `folder`: leases on (and writers held back
// long enough), and a local file system of the kinds the program trusts with them.
bool MachineHoldsFilesIn(const QString& folder) {
    // Both settings are read by stream extraction; an unreadable file leaves its value at 0 and so
    // counts as not holding files.
    long enabled = 0, breakTime = 0;
    std::ifstream("/proc/sys/fs/leases-enable") >> enabled;
    std::ifstream("/proc/sys/fs/lease-break-time") >> breakTime;
    struct statfs fs {};
    // Leases must be enabled and writers held back for at least 15 seconds; a failing statfs also
    // counts as no.
    if (enabled != 1 || breakTime < 15 || ::statfs(folder.toLocal8Bit().constData(), &fs) != 0) return false;
    const std::initializer_list<unsigned long> trusted = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,
                                                           TMPFS_MAGIC, F2FS_SUPER_MAGIC};
    // f_type is compared with the magic numbers of the accepted file systems; any other kind gives
    // false.
    for (const unsigned long kind : trusted)
        if (static_cast<unsigned long>(fs.f_type) == kind) return true;
    return false;
}

struct Writer {
    const char* what;
    std::function<void(const std::string& path)> write;
    // nullptr marks the in-place write: the test then expects the original with its first two
    // bytes replaced by "XY".
    const char* after;  // what the file holds afterwards
};

TEST(HeldOriginal, WhateverAWriterDoesLaterTheLoadedContentStaysAndTheWriterGetsThrough) {
    QTemporaryDir dir;
    if (!MachineHoldsFilesIn(dir.path())) GTEST_SKIP() << "no leases on this machine's temporary folder";
    const std::vector<Writer> writers = {
        {"this program rewrites it", [](const std::string& p) { Write(QString::fromStdString(p), "rewritten"); },
         "rewritten"},
        {"another program rewrites it",
         [](const std::string& p) { ASSERT_EQ(std::system(("printf other > '" + p + "'").c_str()), 0); }, "other"},
        {"it is truncated by name", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }, ""},
        {"a few bytes are written in place",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "XY", 2, 0), 2);
             ::close(fd);
         },
         nullptr},
        {"a new file is renamed over it",
         [](const std::string& p) {
             Write(QString::fromStdString(p + ".new"), "renamed");
             ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
         },
         "renamed"},
        {"it is deleted", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, "(gone)"},
        {"it is renamed, then rewritten under its new name",
         [](const std::string& p) {
             ASSERT_EQ(std::rename(p.c_str(), (p + ".moved").c_str()), 0);
             Write(QString::fromStdString(p + ".moved"), "moved");
         },
         "(gone)"},
    };
    // One file per writer, named by its index from "0" to "6", each with its own content.
    for (std::size_t i = 0; i < writers.size(); ++i) Write(dir.filePath(QString::number(i)), Content(int(i)));

    // All seven loads share one spill object.
    auto spill = std::make_shared<data::SharedSpill>();
    std::vector<data::BlobPtr> contents;
    for (std::size_t i = 0; i < writers.size(); ++i)
        contents.push_back(data::BlobContent::FromFile(dir.filePath(QString::number(i)).toStdString(), {}, spill));
    // Taken after every load and before any writer, so it counts whatever descriptors the loaded
    // contents keep.
    const int held = OpenDescriptors();

    for (std::size_t i = 0; i < writers.size(); ++i) {
        const std::string path = dir.filePath(QString::number(i)).toStdString();
        // The writers run while every loaded content is still alive.
        writers[i].write(path);
        std::string expected = Content(int(i));
        if (writers[i].after) expected = writers[i].after;
        else expected.replace(0, 2, "XY");
        // The file must show the writer's result, so holding the loaded original must neither
        // block nor undo the writer.
        EXPECT_EQ(Read(QString::fromStdString(path)), expected) << writers[i].what << ": the writer got through";
        // Size and bytes must stay the original 204,800 even after a truncate to zero or an
        // in-place write, either of which would show through a content still reading the file
        // itself.
        EXPECT_EQ(contents[i]->Size(), std::int64_t(Content(int(i)).size())) << writers[i].what;
        EXPECT_TRUE(contents[i]->ReadAll() == Content(int(i))) << writers[i].what << ": the loaded content changed";
    }
    // Destroying the contents must close exactly one descriptor per file, seven in all.
    contents.clear();
    EXPECT_EQ(OpenDescriptors(), held - int(writers.size()))
        << "each file was held, none copied before its writer came; nothing is held once the contents go";
}

// Each of the 50 files is kept open for reading and writing in this process before it is loaded.
TEST(HeldOriginal, AFileOpenForWritingElsewhereIsCopiedAtOnceIntoTheSharedFile) {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QFile>> open;
    for (int i = 0; i < 50; ++i) {
        Write(dir.filePath(QString::number(i)), Content(i));
        open.push_back(std::make_unique<QFile>(dir.filePath(QString::number(i))));
        ASSERT_TRUE(open.back()->open(QIODevice::ReadWrite));
    }
    auto spill = std::make_shared<data::SharedSpill>();
    const int before = OpenDescriptors();
    std::vector<data::BlobPtr> contents;
    for (int i = 0; i < 50; ++i)
        contents.push_back(data::BlobContent::FromFile(dir.filePath(QString::number(i)).toStdString(), {}, spill));
    // Fewer than 10 new descriptors for 50 loads, so most loads must not keep a descriptor of
    // their own.
    EXPECT_LT(OpenDescriptors(), before + 10) << "copied into the shared file, not held one by one";
    for (int i = 0; i < 50; ++i) {
        // Written and flushed through the handles opened before the load, so a content that still
        // read the file would now see the new bytes.
        open[std::size_t(i)]->write("changed by the program that had it open");
        open[std::size_t(i)]->flush();
        // == inside ASSERT_TRUE keeps a mismatch from printing two 200 KiB strings; ASSERT stops
        // at the first changed content.
        ASSERT_TRUE(contents[std::size_t(i)]->ReadAll() == Content(i)) << i;
    }
}

}  // namespace
