#pragma once
// Reading a program file's version information as the about box does, for the tests of both
// systems.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/VersionInfo.h"

// The version information of a file as a buffer, or empty when the file has none.
inline std::vector<unsigned char> ReadVersionBlock(const std::string& file) {
    win32::DWORD handle = 1;
    const win32::DWORD size = win32::GetFileVersionInfoSizeA(file.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    EXPECT_NE(win32::GetFileVersionInfoA(file.c_str(), handle, size, block.data()), 0);
    return block;
}

// The translation table of a block: language in the low 16 bits, code page in the high 16.
inline std::vector<std::uint32_t> Translations(const std::vector<unsigned char>& block) {
    void* value = nullptr;
    win32::UINT length = 0;
    win32::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length);
    std::vector<std::uint32_t> table(length / 4);
    if (length > 0) std::memcpy(table.data(), value, length);
    return table;
}
