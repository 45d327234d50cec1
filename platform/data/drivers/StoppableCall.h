#pragma once
// Runs one piece of database work on a thread of its own, so that the thread that asked for it
// can go on (a window keeps painting and listening) and can stop it: the statement the connection
// is running fails, and whatever the work made is thrown away.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/data/drivers/Driver.h"

namespace data {

class StoppableCall {
public:
    // Starts `work`, which uses `connection` and nothing that the starting thread touches until
    // Finish. `ended` is called on the work's thread once the work is over (to wake a waiting
    // thread); it must not throw.
    StoppableCall(Connection& connection, std::function<void()> work, std::function<void()> ended = {});
    // Stops the work if it still runs and waits for its thread.
    ~StoppableCall();
    StoppableCall(const StoppableCall&) = delete;
    StoppableCall& operator=(const StoppableCall&) = delete;

    // Whether the work is over, waiting at most `time` for it.
    bool WaitFor(std::chrono::milliseconds time);
    // Asks the work to stop, from any thread; nothing happens when it is over already.
    void Stop() noexcept;
    // Waits for the work's end. Throws what the work threw, or EAbort when it was stopped (even
    // if it got to its end first: the caller asked for nothing of it any more).
    void Finish();

private:
    void Run() noexcept;

    Connection& connection_;
    std::function<void()> work_;
    std::function<void()> ended_;
    std::mutex mutex_;
    std::condition_variable over_;
    bool done_ = false;     // guarded by mutex_
    bool stopped_ = false;  // guarded by mutex_
    std::exception_ptr error_;
    // Lends the connection before the thread starts; the work gives it back when it is over.
    struct Loan {
        explicit Loan(Connection& connection) noexcept { connection.Lend(); }
    } loan_;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace data
