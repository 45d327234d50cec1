#include "platform/win32/CodePage.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/win32/Common.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>

namespace win32 {

namespace {

// The code page a test put in force, or 0 for the system's ANSI code page.
std::atomic<UINT> chosenCodePage{0};

}  // namespace

std::u16string detail::ToUtf16(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    const int units = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), length,
                          reinterpret_cast<wchar_t*>(wide.data()), units);
    return wide;
}

std::string detail::FromUtf16(std::u16string_view wide, UINT codePage) {
    if (wide.empty()) return {};
    const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    const int length = static_cast<int>(wide.size());
    // A character the code page cannot hold becomes '?', not a look-alike ("é" is no "e").
    const ::DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int bytes =
        ::WideCharToMultiByte(codePage, flags, units, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, flags, units, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

UINT GetACP() noexcept {
    const UINT chosen = chosenCodePage.load(std::memory_order_relaxed);
    return chosen != 0 ? chosen : ::GetACP();
}

bool IsDBCSCodePage() noexcept {
    CPINFO info{};
    return ::GetCPInfo(GetACP(), &info) && info.MaxCharSize == 2;
}

bool IsDBCSLeadByte(unsigned char byte) noexcept { return ::IsDBCSLeadByteEx(GetACP(), byte); }

ScopedCodePage::ScopedCodePage(UINT codePage)
    : previous_(chosenCodePage.load(std::memory_order_relaxed)) {
    if (codePage != CP_UTF8 && codePage != CP_SHIFT_JIS) {
        throw std::invalid_argument("対応していないコードページです: " + std::to_string(codePage));
    }
    chosenCodePage.store(codePage, std::memory_order_relaxed);
}

ScopedCodePage::~ScopedCodePage() { chosenCodePage.store(previous_, std::memory_order_relaxed); }

}  // namespace win32
