#pragma once
// What the program sets up before its main window: its arguments, the application's
// initialisation, the window font, the icon and the title, then the main window. The program's
// entry, the README's screenshots and the tests' stand-in for the program share it, so that they
// start as the program does.

#include <QStringList>

class T_BLOBRegister;

// The arguments as the program was started with them. Before it returns, the password of a
// "UserId=" argument is overwritten in the process's own argument list, within the argument's
// bytes, so that the process list (ps, /proc/PID/cmdline) shows "UserId=scott/********@…" and no
// password of a database URL. Call it first of all, before anything reads or copies argv. (On
// Windows the command line that others see is a copy that argv was made from; it stays.)
QStringList TakeProgramArguments(int argc, char** argv);

// Call once the QApplication exists.
void SetUpProgram();

// The main window, owned by the application; its first logon reads the "UserId=" argument from
// `arguments`.
T_BLOBRegister& CreateMainWindow(const QStringList& arguments);
