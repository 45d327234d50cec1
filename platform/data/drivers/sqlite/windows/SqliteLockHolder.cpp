// Windows names no holder of a file's lock to a program that asks (its lock table is the kernel's
// own), so the busy message stands alone there.
#include "platform/data/drivers/sqlite/SqliteLockHolder.h"

namespace data::sqlite {

std::string LockHolder(const std::string&) noexcept { return {}; }

}  // namespace data::sqlite
