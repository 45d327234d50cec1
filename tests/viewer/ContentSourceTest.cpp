/*
 * Checks SourceDevice, which presents a ContentSource as a seekable Qt device that reads through a
 * window of a given size. It also checks SaveContentToFile, which writes every byte to a file and
 * reports progress. If the source fails part-way, the existing file keeps its old content. If the
 * file cannot be created, it throws EFCreateError naming the path.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ViewerFixture.h"
#include "platform/vcl/AnsiStrings.h"
#include "platform/vcl/SysUtils.h"
#include "viewer/ContentSource.h"

using namespace viewer;
using viewertest::ComputedSource;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

TEST(ContentSourceTest, TheDeviceReadsAnywhereThroughOneWindow) {
    ComputedSource source(1 << 20);
    SourceDevice device(source, 4096);
    EXPECT_EQ(device.size(), 1 << 20);
    // Seeking to 10 bytes before the end and asking for 100 returns only the 10 that exist.
    ASSERT_TRUE(device.seek((1 << 20) - 10));
    const QByteArray tail = device.read(100);
    ASSERT_EQ(tail.size(), 10);
    EXPECT_EQ(tail[9], viewertest::ByteAt((1 << 20) - 1));
    ASSERT_TRUE(device.seek(0));
    const QByteArray head = device.read(3);
    ASSERT_EQ(head.size(), 3);
    EXPECT_EQ(head[2], viewertest::ByteAt(2));
    // The tail read fetched just the last 10 bytes, since the source ends there. The head read
    // fetched a whole 4096-byte window, although only 3 bytes were asked for.
    EXPECT_EQ(source.BytesRead(), 10 + 4096);
}

TEST(ContentSourceTest, SavingWritesEveryByteAndAFailureKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    ComputedSource source((3 << 20) + 17);
    std::int64_t reported = 0;
    // The callback receives bytes done and the total; the last call reports the full size.
    SaveContentToFile(source, path, [&](std::int64_t done, std::int64_t) { reported = done; });
    const QByteArray written = ReadFile(path);
    ASSERT_EQ(written.size(), (3 << 20) + 17);
    EXPECT_EQ(written.back(), viewertest::ByteAt((3 << 20) + 16));
    EXPECT_EQ(reported, (3 << 20) + 17);

    // The database fails half-way: the file keeps its old content, and the error names it.
    ComputedSource failing(3 << 20, 2 << 20);
    try {
        SaveContentToFile(failing, path);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("database went away"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(path), written);

    // A folder that does not exist.
    const QString nowhere = dir.filePath(QStringLiteral("missing/out.bin"));
    try {
        SaveContentToFile(source, nowhere);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        // The message is held as ANSI bytes, so it is converted before searching for the path.
        EXPECT_TRUE(AnsiToQString(e.Message()).contains(nowhere)) << e.Message();
    }
}
