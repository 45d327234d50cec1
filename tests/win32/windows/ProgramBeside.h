#pragma once
// The test programs of this folder and the programs they drive sit in one folder.

#include <string>

#include "platform/win32/ProgramFile.h"

inline std::string ProgramBeside(const std::string& name) {
    const std::string self = win32::GetProgramFileName();
    return self.substr(0, self.find_last_of('\\') + 1) + name;
}
