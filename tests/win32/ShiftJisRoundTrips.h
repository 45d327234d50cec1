#pragma once
// Shift-JIS texts and their UTF-8 and UTF-16 forms, converted each way in code page 932, for the
// code page tests of both systems. Several second bytes are 0x5C, the backslash of ASCII: each
// must stay part of its character, and a real backslash after one must stay a backslash.

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/CodePage.h"

inline void ExpectShiftJisRoundTrips() {
    struct Case {
        std::string utf8;
        std::string sjis;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"abc", "abc", u"abc"},
        {"\u3000", "\x81\x40", u"\u3000"},  // the full-width blank
        {"表示", "\x95\x5c\x8e\xa6", u"表示"},
        {"ソフト", "\x83\x5c\x83\x74\x83\x67", u"ソフト"},
        {"能力", "\x94\x5c\x97\xcd", u"能力"},
        {"予定", "\x97\x5c\x92\xe8", u"予定"},
        {"C:\\表\\", "C:\\\x95\x5c\\", u"C:\\表\\"},
        {"ｱｲ", "\xb1\xb2", u"ｱｲ"},  // half-width katakana are one byte each
        {"", "", u""},
    };
    win32::ScopedCodePage sjis(win32::CP_SHIFT_JIS);
    for (const Case& c : cases) {
        EXPECT_EQ(win32::AnsiToUtf16(c.sjis), c.utf16) << c.utf8;
        EXPECT_EQ(win32::Utf16ToAnsi(c.utf16), c.sjis) << c.utf8;
        EXPECT_EQ(win32::Utf8ToAnsi(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(win32::AnsiToUtf8(c.sjis), c.utf8) << c.utf8;
    }
}
