// Windows keeps no lease on a loaded file here: OpenToLoad shares it for reading only while it is
// open, and a file loaded by the hundred is copied privately at once.
#include "platform/data/HeldOriginal.h"

namespace data {

std::unique_ptr<HeldOriginal> HeldOriginal::Hold(native::File&, const std::string&, std::int64_t&) { return nullptr; }

HeldOriginal::~HeldOriginal() = default;

void HeldOriginal::CopyAway(std::optional<std::chrono::steady_clock::time_point>) noexcept {}

std::size_t HeldOriginal::Read(std::int64_t, char*, std::size_t) { return 0; }

}  // namespace data
