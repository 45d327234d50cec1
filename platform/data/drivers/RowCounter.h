#pragma once
// Counts the rows of a query in the background, on a connection of its own to the same database,
// so that a count of a large table never holds up the window or the connection it works on.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/drivers/Driver.h"

namespace data {

class RowCounter {
public:
    // Starts counting the rows of `sql` that meet the filters of `view` (see Connection::CountRows).
    RowCounter(ConnectParams params, std::string sql, std::vector<ColumnDesc> columns, RowView view);
    // Stops a count still running (where the database lets a statement be interrupted) and waits
    // for the thread.
    ~RowCounter();
    RowCounter(const RowCounter&) = delete;
    RowCounter& operator=(const RowCounter&) = delete;

    bool Done() const;
    // The count, once done without error.
    std::optional<std::int64_t> Count() const;
    // Why the count failed, in the ANSI code page; empty while running or after success.
    std::string Error() const;

private:
    void Run(ConnectParams params, std::string sql, std::vector<ColumnDesc> columns, RowView view);

    mutable std::mutex mutex_;
    Connection* running_ = nullptr;  // while the count runs; guarded by mutex_
    bool stopping_ = false;
    bool done_ = false;
    std::optional<std::int64_t> count_;
    std::string error_;
    std::thread thread_;  // last: starts once everything above is there
};

}  // namespace data
