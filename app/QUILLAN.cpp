// Program entry of QUILLAN. The program runs once per session: a second start finds the first
// one's mutex and ends at once with exit code 0, showing nothing. A password in the "UserId="
// argument is hidden from the process list before anything else happens.

#include <cstdio>
#include <exception>

#include "app/ProgramSetup.h"
#include "components/HLDVCL.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/ProgramVersionResource.h"

namespace {

// Initialise, title, main window, message loop. An error that ends these steps is shown in the
// default error box; the program then ends with exit code 1.
int RunApplication(int& argc, char** argv, const QStringList& arguments) {
    QuillanApplication qtApplication(argc, argv);
    TApplication& application = Application();
    try {
        SetUpProgram();
        CreateMainWindow(arguments);
        application.Run();
    } catch (const std::exception& error) {
        application.ShowException(error);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList arguments = TakeProgramArguments(argc, argv);
    try {
        TCMutex guard(nullptr);
        guard.ShowFailureMessage = false;
        guard.TerminateApplicationOnFailure = true;
        if (!guard.Acquire()) return 0;
        return RunApplication(argc, argv, arguments);
    } catch (const std::exception& error) {
        // Before or after the application object exists there is no window to show it in.
        std::fprintf(stderr, "QUILLAN: %s\n", error.what());
        return 1;
    }
}
