// QUILLAN's side of the benchmark: one workload per process, run through the code the window
// uses (the session, the data set with the window's settings, the BLOB field, the main window
// itself), so that the kernel's account of the finished process is the workload's peak memory.
//
//   bench_quillan WORKLOAD DATABASE TABLE [ARGUMENTS...]
//
//   open                         open the table and read the first 50 rows as the grid shows them
//   edit | append | delete       the first Edit, Append or Delete on the open table
//   readall                      open the table and fetch every row (BLOBs as their sizes)
//   append-apply N F=V...        append N rows (each field F set to V, "#" in V is the row
//                                number), then apply and commit
//   blob-in FILE FIELD F=V...    append a row, load FILE into FIELD, apply and commit
//   blob-out FILE FIELD          save FIELD of the first row to FILE
//   edit-field FIELD VALUE       edit FIELD of the first row, apply and commit ("#" in VALUE is
//                                the process id, so that every run changes the value)
//   bulk-save FOLDER FIELD PATTERN  every row's FIELD to a file of its own in FOLDER, named by
//                                PATTERN, through the save dialog's run (rows fetched as it goes)
//   bulk-load FOLDER FIELD       every file of FOLDER as a new row (FIELD), then apply and commit
//   window-open                  the main window, offscreen: choose the table until rows show
//   window-scroll ROWS           ... then paint the first screen and page down ROWS rows
//
// Prints "seconds S" for the timed part, and other "name value" lines the harness reads.

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/uBLOBRegister.h"
#include "bulk/BulkFiles.h"
#include "platform/vcl/ModalSeam.h"
#include "bench/RoundTrips.h"
#include "components/HLDDOA.h"
#include "platform/data/FilterText.h"
#include "platform/data/Oracle.h"
#include "platform/data/OracleData.h"
#include "platform/data/drivers/Driver.h"
#include "platform/grid/cxGrid.h"
#include "platform/grid/cxLookupComboBox.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/cxButtons.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const char* name, double value) { std::printf("%s %.6f\n", name, value); }

// Runs `work` and reports its duration as the workload's time.
template <class F>
void Timed(F&& work) {
    const auto start = Clock::now();
    work();
    Report("seconds", SecondsSince(start));
}

// The session and the table's data set, set up as the main window sets up its own.
class Table {
public:
    Table(const std::string& database, const std::string& table) {
        session_.SetLogonDatabase(database);
        session_.LogOn();
        dataSet_.SetSession(&session_);
        dataSet_.SetCachedUpdates(true);
        dataSet_.SetLockingMode(lmLockImmediate);
        dataSet_.SetRefreshOptions(roBeforeEdit | roAfterInsert | roAfterUpdate | roAllFields);
        const std::string reference = session_.Connection().TableReference(table);
        for (const std::string& line : {std::string("select"), "  rowid, " + reference + ".*",
                                        std::string("from"), "  " + reference}) {
            dataSet_.SQL().Add(line);
        }
    }

    TOracleDataSet& DataSet() { return dataSet_; }
    void Open() { dataSet_.Open(); }
    void Apply() { session_.ApplyUpdates({&dataSet_}, true); }

    TBlobField& Blob(const std::string& field) {
        auto* blob = dynamic_cast<TBlobField*>(dataSet_.FieldByName(field));
        if (blob == nullptr) throw std::runtime_error(field + " is not a BLOB field");
        return *blob;
    }

    // Fields given as NAME=VALUE; "#" in a value stands for `number`.
    void Assign(const std::vector<std::string>& assignments, long number) {
        for (const std::string& a : assignments) {
            const std::size_t eq = a.find('=');
            if (eq == std::string::npos) throw std::runtime_error("not NAME=VALUE: " + a);
            std::string value = a.substr(eq + 1);
            for (std::size_t at; (at = value.find('#')) != std::string::npos;) {
                value.replace(at, 1, std::to_string(number));
            }
            dataSet_.FieldByName(a.substr(0, eq))->SetAsString(value);
        }
    }

private:
    TOracleSession session_{nullptr};
    TOracleDataSet dataSet_{nullptr};
};

// Reads the first rows as the grid shows them: every field's text, a BLOB's size.
void ReadFirstRows(TOracleDataSet& ds, int rows) {
    std::size_t characters = 0;
    for (int r = 0; r < std::min(rows, ds.RecordCount()); ++r) {
        for (int f = 0; f < ds.FieldCount(); ++f) {
            characters += ds.DisplayText(r, f).size();
            if (ds.Fields()[f]->IsBlob())
                characters += static_cast<std::size_t>(ds.BlobSize(r, f) > 0);
        }
    }
    if (characters == 0 && ds.RecordCount() > 0) throw std::runtime_error("the rows read as empty");
}

// Watches the grid's painting: when rows were painted, and how many cells.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QTableView& view) : view_(view) {
        view_.viewport()->installEventFilter(this);
    }
    ~PaintWatch() override { view_.viewport()->removeEventFilter(this); }

    bool RowsPainted() const { return rowsPainted_; }
    long Cells() const { return cells_; }
    void Reset() {
        rowsPainted_ = false;
        cells_ = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_.viewport() && event->type() == QEvent::Paint) {
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            const int rows = Span(view_.rowAt(area.top()), view_.rowAt(area.bottom()),
                                  view_.model()->rowCount());
            const int columns = Span(view_.columnAt(area.left()), view_.columnAt(area.right()),
                                     view_.model()->columnCount());
            cells_ += static_cast<long>(rows) * columns;
            rowsPainted_ = rowsPainted_ || rows > 0;
        }
        return false;
    }

private:
    // Items from `first` to `last` (-1: past the end) of `count`.
    static int Span(int first, int last, int count) {
        if (first < 0) return 0;
        return (last < 0 ? count - 1 : last) - first + 1;
    }

    QTableView& view_;
    bool rowsPainted_ = false;
    long cells_ = 0;
};

void ProcessEventsUntil(const std::function<bool()>& done, const char* what) {
    const auto start = Clock::now();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (SecondsSince(start) > 60) throw std::runtime_error(std::string("timed out: ") + what);
    }
}

// The main window, shown offscreen and logged on to `database`, with rows included.
std::unique_ptr<T_BLOBRegister> LoggedOnWindow(const std::string& database) {
    auto form = std::make_unique<T_BLOBRegister>(nullptr);
    form->olgDB->SetArguments(
        {QStringLiteral("QUILLAN"), QString::fromStdString("UserId=@" + database)});
    // A screen of rows: the window as large as a common desktop screen, every column in view.
    form->resize(1280, 960);
    form->show();
    QCoreApplication::processEvents();
    UpdateActions();
    form->btnLogon->Click();
    if (!form->ossDB->Connected()) throw std::runtime_error("the window did not log on");
    form->ckbIncData->SetChecked(true);
    QCoreApplication::processEvents();
    return form;
}

// Chooses `table` in the window's table list and waits until its rows are painted.
void ChooseUntilRowsShow(T_BLOBRegister& form, PaintWatch& watch, const std::string& table) {
    watch.Reset();
    form.cbxTableList->SetEditValue(QString::fromStdString(table));
    ProcessEventsUntil([&] { return watch.RowsPainted(); }, "the table's rows were never painted");
}

void WindowOpen(const std::string& database, const std::string& table) {
    auto form = LoggedOnWindow(database);
    PaintWatch watch(*form->gtvUpdTable);
    const std::int64_t before = RoundTrips();
    Timed([&] { ChooseUntilRowsShow(*form, watch, table); });
    Report("trips", static_cast<double>(RoundTrips() - before));
}

void WindowScroll(const std::string& database, const std::string& table, int rows) {
    auto form = LoggedOnWindow(database);
    QTableView& view = *form->gtvUpdTable;
    PaintWatch watch(view);
    ChooseUntilRowsShow(*form, watch, table);
    watch.Reset();
    const std::int64_t before = RoundTrips();
    Timed([&] {
        view.viewport()->repaint();
        QScrollBar& bar = *view.verticalScrollBar();
        // Page down as a user would; at the end of the rows held, the view fetches more.
        while (view.rowAt(0) < rows) {
            const int at = bar.value();
            bar.setValue(at + bar.pageStep());
            QCoreApplication::processEvents();
            view.viewport()->repaint();
            if (bar.value() == at)
                throw std::runtime_error("the table ended before the rows to scroll");
        }
    });
    Report("trips", static_cast<double>(RoundTrips() - before));
    Report("cells", static_cast<double>(watch.Cells()));
    Report("rows", view.model()->rowCount());
}

int Run(const std::vector<std::string>& args) {
    if (args.size() < 3)
        throw std::runtime_error("usage: bench_quillan WORKLOAD DATABASE TABLE [ARGUMENTS...]");
    const std::string& workload = args[0];
    const std::string& database = args[1];
    const std::string& table = args[2];
    const std::vector<std::string> rest(args.begin() + 3, args.end());
    auto need = [&](std::size_t n) {
        if (rest.size() < n) throw std::runtime_error(workload + ": missing arguments");
    };
    if (workload == "window-open") {
        WindowOpen(database, table);
        return 0;
    }
    if (workload == "window-scroll") {
        need(1);
        WindowScroll(database, table, std::stoi(rest[0]));
        return 0;
    }

    Table t(database, table);
    TOracleDataSet& ds = t.DataSet();
    if (workload == "open") {
        Timed([&] {
            t.Open();
            ReadFirstRows(ds, 50);
        });
    } else if (workload == "sorted" || workload == "filtered" || workload == "find") {
        // After the open, as a user sorts, filters or finds: the first screen (the found row).
        need(2);
        t.Open();
        ReadFirstRows(ds, 50);
        TField* field = ds.FindField(rest[0]);
        if (field == nullptr) throw std::runtime_error("no column " + rest[0]);
        const auto column = static_cast<std::size_t>(field->Index());
        Timed([&] {
            data::RowView view;
            if (workload == "find") {
                const int row = ds.FindRecord(rest[1], {field->Index()}, 0, true);
                if (row < 0) throw std::runtime_error("not found: " + rest[1]);
                Report("row", row + 1);
                return;
            }
            if (workload == "sorted") view.order = {{column, rest[1] == "desc"}};
            else view.filters = {data::ParseFilter(*field, rest[1])};
            ds.SetView(view);
            ReadFirstRows(ds, 50);
        });
    } else if (workload == "readall") {
        Timed([&] {
            t.Open();
            ds.FetchAll();
        });
        Report("rows", ds.RecordCount());
    } else if (workload == "edit" || workload == "append" || workload == "delete") {
        t.Open();
        ReadFirstRows(ds, 50);
        Timed([&] {
            if (workload == "edit") ds.Edit();
            if (workload == "append") ds.Append();
            if (workload == "delete") ds.Delete();
        });
    } else if (workload == "append-apply") {
        need(1);
        const long rows = std::stol(rest[0]);
        const std::vector<std::string> assignments(rest.begin() + 1, rest.end());
        t.Open();
        Timed([&] {
            for (long i = 1; i <= rows; ++i) {
                ds.Append();
                t.Assign(assignments, i);
                ds.Post();
            }
            t.Apply();
        });
    } else if (workload == "blob-in") {
        need(2);
        t.Open();
        Timed([&] {
            ds.Append();
            t.Assign({rest.begin() + 2, rest.end()}, 1);
            t.Blob(rest[1]).LoadFromFile(rest[0]);
            ds.Post();
            t.Apply();
        });
    } else if (workload == "blob-out") {
        need(2);
        t.Open();
        Timed([&] { t.Blob(rest[1]).SaveToFile(rest[0]); });
    } else if (workload == "bulk-save" || workload == "bulk-load") {
        need(2);
        const QString folder = QString::fromStdString(rest[0]);
        const QString pattern = rest.size() > 2 ? QString::fromStdString(rest[2]) : QString();
        // The dialogs answered as a person would: the folder and the pattern, then OK.
        ScopedModalHook answers([&](QDialog& d) {
            if (qobject_cast<QMessageBox*>(&d) != nullptr) return int(QMessageBox::Ok);
            // A folder the dialog shows already is not typed again.
            if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edtFolder")); edit && edit->text() != folder)
                edit->setText(folder);
            if (auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edtPattern")); edit && !pattern.isEmpty())
                edit->setText(pattern);
            return int(QDialog::Accepted);
        });
        t.Open();
        const int field = ds.FieldByName(rest[1])->Index();
        if (workload == "bulk-save") {
            Timed([&] {
                std::vector<int> rows;
                for (int r = 0; r < ds.RecordCount(); ++r) rows.push_back(r);
                bulk::SaveRowsToFolder(nullptr, ds, QString::fromStdString(table), rows, true, field);
            });
        } else {
            Timed([&] {
                bulk::LoadFilesIntoRows(nullptr, ds, bulk::FilesOfFolder(folder), field,
                                        [&] { ds.Post(); });
                t.Apply();
            });
            Report("rows", ds.RecordCount());
        }
    } else if (workload == "edit-field") {
        need(2);
        t.Open();
        Timed([&] {
            ds.Edit();
            t.Assign({rest[0] + "=" + rest[1]}, static_cast<long>(getpid()));
            ds.Post();
            t.Apply();
        });
    } else {
        throw std::runtime_error("unknown workload " + workload);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The window needs the GUI; the data layer alone runs as the window's data layer does,
    // without one.
    std::unique_ptr<QCoreApplication> application;
    if (!args.empty() && (args[0].rfind("window", 0) == 0 || args[0].rfind("bulk", 0) == 0)) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    try {
        return Run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
