#pragma once
// Which other process holds the lock on a SQLite database file, as the operating system tells:
// a line to show below the message that the file is busy.

#include <string>

namespace data::sqlite {

// "プロセス sqlite3（PID 4242、ユーザー tanaka）がファイルを使用中です。" for the process of
// another program that holds a lock on the database file `path` or on its -wal, -shm or -journal
// file; a writer's lock first. Empty when none is found or the system does not say; never throws.
std::string LockHolder(const std::string& path) noexcept;

}  // namespace data::sqlite
