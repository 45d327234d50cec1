// Many files loaded into one shared private file: each content reads back whole, and the run
// holds one descriptor, not one per file. (On Linux a file that nobody writes is held instead of
// copied: HeldOriginalTest.)

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "platform/data/Value.h"
#include "platform/vcl/SysUtils.h"

namespace {

int OpenDescriptors() { return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

std::string Content(int i, int size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (int k = 0; k < size; ++k) bytes[static_cast<std::size_t>(k)] = static_cast<char>((i * 31 + k * 7) % 251);
    return bytes;
}

TEST(SharedSpill, ManyFilesShareOneFileAndEachReadsBackWhole) {
    QTemporaryDir dir;
    // Small ones (kept in memory on their own), and some above the memory threshold.
    std::vector<int> sizes;
    for (int i = 0; i < 300; ++i) sizes.push_back(i % 50 == 0 ? (3 << 20) + i : 1000 + i);
    for (int i = 0; i < 300; ++i) {
        QFile f(dir.filePath(QString::number(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string bytes = Content(i, sizes[static_cast<std::size_t>(i)]);
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    [[maybe_unused]] const int before = OpenDescriptors();
    auto spill = std::make_shared<data::SharedSpill>();
    std::vector<data::BlobPtr> contents;
    for (int i = 0; i < 300; ++i) {
        contents.push_back(data::BlobContent::FromFile(dir.filePath(QString::number(i)).toStdString(), {}, spill));
        if (i == 150) {
            EXPECT_THROW(data::BlobContent::FromFile(dir.filePath("missing").toStdString(), {}, spill),
                         EFOpenError);
        }
    }
#ifndef __linux__
    EXPECT_LE(OpenDescriptors(), before + 1);
#endif
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(contents[static_cast<std::size_t>(i)]->ReadAll(), Content(i, sizes[static_cast<std::size_t>(i)])) << i;
    }
    // A file changed after its load does not change what was loaded.
    QFile f(dir.filePath("7"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("changed");
    f.close();
    EXPECT_EQ(contents[7]->ReadAll(), Content(7, sizes[7]));
}

}  // namespace
