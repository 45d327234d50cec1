// Starts as the program does (its arguments taken, the application and the main window set up)
// and chooses "DBにログオン(&L)" once, cancelling the logon dialog. Prints what each logon dialog
// showed ("dialog:<user>|<password>|<database>|<masked or shown>"), each message box
// ("box:<text>"), an error that left the handler ("error:<text>"), then "done"; then waits until
// its input ends, so that a test can read its entry in the process list meanwhile.
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "app/ProgramSetup.h"
#include "app/uBLOBRegister.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ModalSeam.h"

int main(int argc, char** argv) {
    const QStringList arguments = TakeProgramArguments(argc, argv);
    QuillanApplication app(argc, argv);
    SetUpProgram();
    T_BLOBRegister& form = CreateMainWindow(arguments);

    ScopedModalHook hook([](QDialog& dialog) -> int {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            std::printf("box:%s\n", qUtf8Printable(box->text()));
            return QMessageBox::Ok;
        }
        auto text = [&](const char* name) { return dialog.findChild<QLineEdit*>(name)->text(); };
        const bool masked =
            dialog.findChild<QLineEdit*>("edtPassword")->echoMode() == QLineEdit::Password;
        std::printf("dialog:%s|%s|%s|%s\n", qUtf8Printable(text("edtUsername")),
                    qUtf8Printable(text("edtPassword")), qUtf8Printable(text("edtDatabase")),
                    masked ? "masked" : "shown");
        return QDialog::Rejected;
    });
    try {
        form.acnLogonDBExecute(&form);
    } catch (const std::exception& error) {
        std::printf("error:%s\n", error.what());
    }
    std::printf("done\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
