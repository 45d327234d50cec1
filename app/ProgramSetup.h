#pragma once
// What the program sets up before its main window: the application's initialisation, the window
// font, the icon and the title. The program's entry and the README's screenshots share it, so the
// pictures show the program as it starts.

// Call once the QApplication exists.
void SetUpProgram();
