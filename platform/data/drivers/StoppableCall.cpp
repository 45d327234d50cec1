#include "platform/data/drivers/StoppableCall.h"

#include "platform/data/DataTexts.h"

namespace data {

StoppableCall::StoppableCall(Connection& connection, std::function<void()> work, std::function<void()> ended)
    : connection_(connection), work_(std::move(work)), ended_(std::move(ended)),
      loan_(connection), thread_(&StoppableCall::Run, this) {}

StoppableCall::~StoppableCall() {
    Stop();
    if (thread_.joinable()) thread_.join();
    // A stop that came after the last statement is not left for the connection's next one.
    if (stopped_) connection_.ClearInterrupt();
}

void StoppableCall::Run() noexcept {
    connection_.Borrow();
    try {
        work_();
    } catch (...) {
        error_ = std::current_exception();
    }
    connection_.GiveBack();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
    }
    over_.notify_all();
    if (ended_) ended_();
}

bool StoppableCall::WaitFor(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    return over_.wait_for(lock, time, [this] { return done_; });
}

void StoppableCall::Stop() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    if (done_ || stopped_) return;
    stopped_ = true;
    connection_.Interrupt();
}

void StoppableCall::Finish() {
    if (thread_.joinable()) thread_.join();
    // The stop itself is forgotten by the destructor, before the caller uses the connection again.
    if (stopped_) throw EAbort(texts::Format(texts::kStopped));
    if (error_) std::rethrow_exception(error_);
}

}  // namespace data
