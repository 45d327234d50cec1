// Takes the README's pictures of the real window on the demo database: the main window with a
// table open, and a BLOB transfer in progress. With --dialogs it also takes the file dialog and
// the unsaved-changes question, and prints the file dialog's title as the window system has it.
// Run under an X server (scripts/screenshots starts one with xvfb-run).
//
//   screenshots DEMO_DB OUTPUT_FOLDER [--dialogs]

#include <QFileDialog>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/ProgramSetup.h"
#include "app/uBLOBRegister.h"
#include "components/HLDDOA.h"
#include "components/HLDVCL.h"
#include "platform/data/DB.h"
#include "platform/grid/cxGrid.h"
#include "platform/grid/cxLookupComboBox.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ModalSeam.h"
#include "platform/vcl/cxButtons.h"

namespace {

QString outputFolder;

// Lets the event loop run for a while, so that windows are laid out and painted.
void Settle(int milliseconds = 300) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the screen shows inside the rectangle, as a PNG; there is no window manager, so windows
// have no frames and stand where the program put them.
void Save(const QRect& area, const char* name) {
    const QString path = outputFolder + "/" + QString::fromUtf8(name);
    if (!QGuiApplication::primaryScreen()
             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
             .save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qUtf8Printable(path));
        std::exit(1);
    }
    std::printf("%s\n", qUtf8Printable(path));
}

QRect Frame(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

// The window's title as the X server has it (what a window manager would show).
QString X11Title(const QWidget& w) {
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(w.winId()), "_NET_WM_NAME"});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

TcxGridDBColumn* ColumnOf(T_BLOBRegister& form, const std::string& field) {
    for (int i = 0; i < form.gtvUpdTable->ColumnCount(); ++i) {
        if (form.gtvUpdTable->Columns(i)->DataBinding.FieldName() == field)
            return form.gtvUpdTable->Columns(i);
    }
    std::fprintf(stderr, "screenshots: no column %s\n", field.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    QuillanApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: screenshots DEMO_DB OUTPUT_FOLDER [--dialogs]\n");
        return 2;
    }
    outputFolder = args[2];
    const bool dialogs = args.contains("--dialogs");

    // As the program's entry sets up the application.
    SetUpProgram();
    auto* form = Application().CreateForm<T_BLOBRegister>();
    form->olgDB->SetArguments({QStringLiteral("QUILLAN"), "UserId=demo@" + args[1]});
    form->move(0, 0);
    form->show();
    form->activateWindow();
    Settle();

    std::function<int(QDialog&)> answer;
    ScopedModalHook hook([&](QDialog& d) { return answer ? answer(d) : int(QDialog::Rejected); });

    // The main window with the documents and their BLOB cells.
    form->acnLogonDBExecute(form);
    form->ckbIncData->SetChecked(true);
    form->cbxTableList->SetEditValue(QStringLiteral("DOCUMENTS"));
    form->gtvUpdTable->SetFocusedColumn(ColumnOf(*form, "CONTENT"));
    Settle();
    Save(Frame(*form), "main-window.png");

    // The event log of 200,000 rows sorted newest first by a header click, filtered in the filter
    // row to the events with an attachment, counted, and a find under way.
    {
        form->cbxTableList->SetEditValue(QStringLiteral("EVENT_LOG"));
        Settle();
        TcxGridDBTableView* view = form->gtvUpdTable;
        const int happened = ColumnOf(*form, "HAPPENED")->Index();
        view->SortByColumn(happened, false);
        view->SortByColumn(happened, false);
        view->SetFilterRowVisible(true);
        view->Header().FilterEdit(ColumnOf(*form, "ATTACHMENT")->Index())->setText(QStringLiteral("NOT NULL"));
        view->ApplyFilters();
        view->ShowFindBar();
        view->FindBar().Edit()->setText(QStringLiteral("イベント 199"));
        view->FindNext(true);
        for (int i = 0; i < 40 && view->CountLine().Text().contains(QStringLiteral("…")); ++i) Settle(50);
        Settle();
        Save(Frame(*form), "sort-filter-find.png");
        view->ClearFilters();
        view->SetFilterRowVisible(false);
        view->FindBar().hide();
        form->cbxTableList->SetEditValue(QStringLiteral("DOCUMENTS"));
        form->gtvUpdTable->SetFocusedColumn(ColumnOf(*form, "CONTENT"));
        Settle();
    }

    // Saving the selected rows to a folder: the dialog with its preview of the names.
    QTemporaryDir savedTo;
    form->gtvUpdTable->selectAll();
    answer = [&](QDialog& d) {
        if (auto* folder = d.findChild<QLineEdit*>(QStringLiteral("edtFolder")))
            folder->setText(savedTo.path());
        d.move(0, 0);
        d.show();
        Settle();
        Save(Frame(d), "bulk-save.png");
        return int(QDialog::Rejected);
    };
    form->acnSaveRowsToFolderExecute(form);
    form->gtvUpdTable->clearSelection();
    answer = nullptr;

    // A large file loaded into a BLOB cell: picture the progress a third of the way through.
    QTemporaryDir scratch;
    const QString large = scratch.filePath("quillan-manual.pdf");
    {
        QFile f(large);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, '\x5a');
        for (int i = 0; i < 96; ++i) f.write(block);
    }
    form->LargeTransferBytes = 0;
    bool pictured = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (pictured || progress == nullptr || !progress->isVisible() ||
                progress->value() < 330)
                continue;
            pictured = true;
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            Save(Frame(*form), "blob-transfer.png");
        }
    });
    watcher.start(0);
    answer = [&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(large);
        return int(QDialog::Accepted);
    };
    form->odsUpdTable->SetRecNo(3);
    form->BLOBColumnPropertiesButtonClick(form, 0);
    watcher.stop();

    if (dialogs) {
        // The file dialog, in Japanese, under its own title.
        answer = [&](QDialog& d) {
            d.move(0, 0);
            d.resize(620, 420);
            d.show();
            Settle(800);
            Save(Frame(d), "file-dialog.png");
            std::printf("file dialog title on the X server: %s\n", qUtf8Printable(X11Title(d)));
            return int(QDialog::Rejected);
        };
        form->acnSaveToFileExecute(form);

        // The question before unsaved changes are dropped.
        answer = [&](QDialog& d) {
            d.show();
            d.move(form->mapToGlobal(QPoint((form->width() - d.width()) / 2, 200)));
            Settle();
            Save(Frame(*form).united(Frame(d)), "unsaved-changes.png");
            std::printf("question title on the X server: %s\n", qUtf8Printable(X11Title(d)));
            return int(QMessageBox::No);
        };
        form->cbxTableList->SetEditValue(QStringLiteral("IMAGES"));
    }
    form->odsUpdTable->Cancel();
    form->odsUpdTable->Close();  // nothing of the run reaches the demo database
    return 0;
}
