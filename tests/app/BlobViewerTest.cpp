// Looking inside BLOB and memo cells through the real window, on every database.

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "MainWindowFixture.h"
#include "platform/data/DB.h"
#include "platform/vcl/Application.h"
#include "viewer/BlobViewer.h"
#include "viewer/HexView.h"
#include "viewer/ImageView.h"

namespace {

using viewer::BlobViewer;
using viewer::ContentKind;
using viewer::Encoding;
using viewer::ViewKind;

// "表示テスト：ソフトの能力、ﾊﾝｶｸ" in Shift_JIS; 表, ソ and 能 have the trail byte 0x5C.
const char* const kShiftJisHex = "955c8ea68365835883678146835c8374836782cc945c97cd8141caddb6b8";
const QString kShiftJisText = QStringLiteral("表示テスト：ソフトの能力、ﾊﾝｶｸ");

QByteArray Png(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.fillRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2,
                     QColor(250, 200, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Under xvfb-run with QUILLAN_SCREENSHOTS=folder, each view is saved there as a picture.
void Screenshot(BlobViewer& v, const std::string& name) {
    const char* folder = std::getenv("QUILLAN_SCREENSHOTS");
    if (folder == nullptr) return;
    QApplication::processEvents();
    v.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/") +
                  QString::fromStdString(name) + QStringLiteral(".png"));
}

class BlobViewerTest : public MainWindowTest {
protected:
    void OpenPeople() {
        Logon();
        OpenWithRows(QStringLiteral("PEOPLE"));
    }

    // Asks for the viewer on a cell as the user does, with Ctrl+Enter on it; `look` gets the
    // viewer while it is open. Returns false when no viewer opened.
    bool View(int row, const std::string& field, const std::function<void(BlobViewer&)>& look) {
        bool opened = false;
        answers_.push_back([&](QDialog& d) {
            auto* v = qobject_cast<BlobViewer*>(&d);
            if (v == nullptr) return int(QDialog::Rejected);
            opened = true;
            v->show();
            QApplication::processEvents();
            look(*v);
            return int(QDialog::Accepted);
        });
        TcxGridDBTableView& view = *form_->gtvUpdTable;
        view.setCurrentIndex(view.model()->index(row, ColumnOf(field)->Index()));
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
        if (!opened && !answers_.empty()) answers_.pop_back();
        return opened;
    }

    std::string Hex(const QByteArray& bytes) const {
        return BlobLiteral(bytes.toHex().toStdString());
    }
};

TEST_P(BlobViewerTest, AnImageShowsScaledFromTheDatabaseAndBeforeItIsSaved) {
    const QByteArray png = Png({900, 600});
    QFile file(Path("picture.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    OpenPeople();

    // Loaded from a file, not saved yet.
    form_->odsUpdTable->SetRecNo(2);
    Focus("PHOTO");
    answers_.push_back(ChooseFile(Path("picture.png")));
    ColumnOf("PHOTO")->BlobProperties()->OnButtonClick(ColumnOf("PHOTO"), 0);
    auto lookAtImage = [&](BlobViewer& v) {
        EXPECT_EQ(v.Kind(), ContentKind::Png);
        EXPECT_EQ(v.View(), ViewKind::Image);
        EXPECT_EQ(v.Image()->Decoded().image.size(), QSize(900, 600));
        EXPECT_TRUE(v.Summary().contains(QLocale(QLocale::Japanese).toString(png.size()) +
                                         QStringLiteral(" バイト")))
            << v.Summary().toStdString();
        EXPECT_TRUE(v.Summary().contains(QStringLiteral("PNG 画像")));
        EXPECT_TRUE(v.Image()->Caption().contains(QStringLiteral("900 × 600")));
    };
    EXPECT_TRUE(View(1, "PHOTO", lookAtImage));

    // Saved, and read back from the database by a new session.
    Click(form_->btnSaveToDB);
    form_ = NewWindow();
    OpenPeople();
    EXPECT_TRUE(View(1, "PHOTO", [&](BlobViewer& v) {
        lookAtImage(v);
        Screenshot(v, "image-" + GetParam());
    }));
}

TEST_P(BlobViewerTest, ShiftJisTextIsDetectedAndTheEncodingCanBeChosenByHand) {
    Sql("UPDATE PEOPLE SET PHOTO = " + BlobLiteral(kShiftJisHex) + " WHERE ID = 2");
    OpenPeople();
    EXPECT_TRUE(View(1, "PHOTO", [&](BlobViewer& v) {
        EXPECT_EQ(v.Kind(), ContentKind::Text);
        EXPECT_EQ(v.View(), ViewKind::Text);
        EXPECT_EQ(v.TextEncoding(), Encoding::ShiftJis);
        EXPECT_EQ(v.TextPane()->toPlainText(), kShiftJisText);
        EXPECT_FALSE(v.TextPane()->toPlainText().contains(QLatin1Char('\\')));
        Screenshot(v, "text-" + GetParam());
        v.SetTextEncoding(Encoding::EucJp);
        EXPECT_NE(v.TextPane()->toPlainText(), kShiftJisText);
        v.SetTextEncoding(Encoding::ShiftJis);
        EXPECT_EQ(v.TextPane()->toPlainText(), kShiftJisText);
        // The same bytes in hex.
        v.SetView(ViewKind::Hex);
        const QStringList lines = v.Hex()->VisibleLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("00000000  95 5c 8e a6 83 65 83 58")))
            << lines[0].toStdString();
    }));
}

TEST_P(BlobViewerTest, AMemoCellShowsItsTextAndANullCellSaysSo) {
    OpenPeople();
    // PostgreSQL's text (the tests' CLOB there) is a plain cell, edited in place.
    const bool memo = GetParam() != "PostgreSQL";
    EXPECT_EQ(View(0, "NOTE", [&](BlobViewer& v) {
        EXPECT_EQ(v.View(), ViewKind::Text);
        EXPECT_EQ(v.TextPane()->toPlainText(), QStringLiteral("memo one"));
    }), memo);
    for (const char* field : {"PHOTO", "NOTE"}) {
        if (!memo && std::string(field) == "NOTE") continue;
        shown_.clear();
        EXPECT_FALSE(View(1, field, [](BlobViewer&) {}));
        ASSERT_EQ(Messages().size(), 1u) << field;
        EXPECT_EQ(Messages()[0],
                  QStringLiteral("フィールド '%1' は NULL です。表示する内容がありません。")
                      .arg(QString::fromUtf8(field)));
    }
    // Cells of other columns do not open it.
    shown_.clear();
    EXPECT_FALSE(View(0, "NAME", [](BlobViewer&) {}));
    EXPECT_TRUE(shown_.empty());
}

TEST_P(BlobViewerTest, TheHexViewReachesTheEndOfALargeValueReadingSlices) {
    // Five megabytes and three bytes: more than one slice of every driver.
    constexpr int kZeros = 5 << 20;
    // In SQLite (also the Oracle double's store) "||" joins texts: the cast makes the result a
    // BLOB again.
    Sql(GetParam() != "PostgreSQL" ? "UPDATE PEOPLE SET PHOTO = CAST(zeroblob(" +
                                     std::to_string(kZeros) + ") || x'414243' AS BLOB) WHERE ID = 2"
                               : "UPDATE PEOPLE SET PHOTO = decode(repeat('00', " +
                                     std::to_string(kZeros) + ") || '414243', 'hex') WHERE ID = 2");
    OpenPeople();
    EXPECT_TRUE(View(1, "PHOTO", [&](BlobViewer& v) {
        EXPECT_EQ(v.Kind(), ContentKind::Binary);
        EXPECT_EQ(v.View(), ViewKind::Hex);
        v.Hex()->ScrollToOffset(kZeros + 2);
        QApplication::processEvents();
        const QStringList lines = v.Hex()->VisibleLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back(),
                  QStringLiteral("00500000  41 42 43%1  ABC").arg(QString(40, QLatin1Char(' '))));
        EXPECT_TRUE(v.Hex()->ReadError().isEmpty());
        Screenshot(v, "hex-" + GetParam());
    }));
}

TEST_P(BlobViewerTest, SaveToFileInTheViewerWritesTheWholeValue) {
    const QByteArray bytes = Png({300, 200});
    Sql("UPDATE PEOPLE SET PHOTO = " + Hex(bytes) + " WHERE ID = 2");
    OpenPeople();
    const QString target = Path("saved.png");
    EXPECT_TRUE(View(1, "PHOTO", [&](BlobViewer& v) {
        answers_.push_front(ChooseFile(target));
        v.findChild<QPushButton*>(QStringLiteral("SaveToFile"))->click();
    }));
    EXPECT_EQ(ReadFile(target), bytes);
    EXPECT_TRUE(Messages().empty());
}

TEST_P(BlobViewerTest, ADoubleClickOnTheCellOpensTheViewer) {
    OpenPeople();
    form_->show();
    QApplication::processEvents();
    TcxGridDBTableView& view = *form_->gtvUpdTable;
    bool opened = false;
    answers_.push_back([&](QDialog& d) {
        opened = qobject_cast<BlobViewer*>(&d) != nullptr;
        return int(QDialog::Accepted);
    });
    const QModelIndex cell = view.model()->index(0, ColumnOf("PHOTO")->Index());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
    EXPECT_TRUE(opened);
}

QUILLAN_ON_EVERY_DATABASE(BlobViewerTest);

}  // namespace

namespace {

// A figure of /proc/self/status ("VmHWM", "VmRSS") in bytes.
std::int64_t MemoryFigure(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ')[0].toLongLong() * 1024;
    }
    return -1;
}

// Starts counting the peak resident memory anew from what is resident now.
void ResetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace

// Run with QUILLAN_LARGE_BLOB_DB naming a database with the table LARGE (ID, DATA) of two values of
// 900 MiB as tests/bench/make-large-blob-db makes it: that SQLite file, or a PostgreSQL URL with
// the same table. Skipped otherwise, since making the values takes minutes and gigabytes of disk.
TEST(BlobViewerMemory, AValueOf900MiBAddsAtMost64MiBAndShowsItsFirstScreenAtOnce) {
    const char* path = std::getenv("QUILLAN_LARGE_BLOB_DB");
    if (path == nullptr) GTEST_SKIP() << "QUILLAN_LARGE_BLOB_DB is not set";
    std::function<int(QDialog&)> answer;
    ScopedModalHook hook([&](QDialog& d) { return answer ? answer(d) : int(QDialog::Rejected); });
    T_BLOBRegister form(nullptr);
    form.olgDB->SetArguments(
        {QStringLiteral("QUILLAN"), QStringLiteral("UserId=@") + QString::fromLocal8Bit(path)});
    UpdateActions();
    form.btnLogon->Click();
    form.ckbIncData->SetChecked(true);
    form.cbxTableList->SetEditValue(QStringLiteral("LARGE"));
    ASSERT_EQ(form.odsUpdTable->RecordCount(), 2);
    TcxGridDBTableView& view = *form.gtvUpdTable;
    const int column = form.odsUpdTable->FieldByName("DATA")->Index();
    // Opening the table has its own peak; the viewer's share is measured from here on.
    const std::int64_t tablePeak = MemoryFigure("VmHWM");
    ResetPeakResident();
    const std::int64_t before = MemoryFigure("VmRSS");

    auto open = [&](int row, const std::function<void(BlobViewer&)>& look) {
        QElapsedTimer timer;
        qint64 firstScreenMs = -1;
        answer = [&](QDialog& d) {
            auto* v = qobject_cast<BlobViewer*>(&d);
            if (v == nullptr) return int(QDialog::Rejected);
            v->show();
            QApplication::processEvents();
            firstScreenMs = timer.elapsed();
            look(*v);
            return int(QDialog::Accepted);
        };
        view.setCurrentIndex(view.model()->index(row, column));
        timer.start();
        QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_GE(firstScreenMs, 0) << "no viewer for row " << row;
        EXPECT_LT(firstScreenMs, 1000) << "first screen of row " << row;
        std::printf("row %d: first screen after %lld ms\n", row,
                    static_cast<long long>(firstScreenMs));
    };
    open(0, [](BlobViewer& v) {
        EXPECT_EQ(v.View(), ViewKind::Hex);
        v.Hex()->ScrollToOffset(std::int64_t{943718400} - 1);
        QApplication::processEvents();
        EXPECT_TRUE(v.Hex()->VisibleLines().back().endsWith(QStringLiteral("END")));
        v.SetView(ViewKind::Image);  // not an image: says so without reading it all
        EXPECT_FALSE(v.Image()->Caption().isEmpty());
        v.SetView(ViewKind::Text);
    });
    open(1, [](BlobViewer& v) {
        EXPECT_EQ(v.View(), ViewKind::Text);
        EXPECT_EQ(v.TextEncoding(), Encoding::ShiftJis);
        for (int i = 0; i < 20; ++i) v.NextTextPage();
        EXPECT_TRUE(v.TextPane()->toPlainText().startsWith(QStringLiteral("表ソ表ソ")));
        Screenshot(v, "text-900MiB");
        v.SetView(ViewKind::Hex);
        v.Hex()->ScrollToOffset(std::int64_t{943718400} - 1);
        QApplication::processEvents();
        EXPECT_TRUE(
            v.Hex()->VisibleLines().back().startsWith(QStringLiteral("383ffff0  95 5c 83 5c")));
    });
    const std::int64_t added = MemoryFigure("VmHWM") - before;
    std::printf(
        "resident memory: peak %lld MiB while opening the table, %lld MiB before the viewer, "
        "%lld MiB more at the viewer's peak\n",
        static_cast<long long>(tablePeak >> 20), static_cast<long long>(before >> 20),
        static_cast<long long>(added >> 20));
    EXPECT_LE(added, std::int64_t{64} << 20);
}
