#include "platform/data/drivers/RowCounter.h"

namespace data {

RowCounter::RowCounter(ConnectParams params, std::string sql, std::vector<ColumnDesc> columns, RowView view)
    : thread_(&RowCounter::Run, this, std::move(params), std::move(sql), std::move(columns), std::move(view)) {}

RowCounter::~RowCounter() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        if (running_) running_->Interrupt();
    }
    thread_.join();
}

void RowCounter::Run(ConnectParams params, std::string sql, std::vector<ColumnDesc> columns, RowView view) {
    std::optional<std::int64_t> count;
    std::string error;
    try {
        std::unique_ptr<Connection> connection = Connect(params);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (stopping_) return;
            running_ = connection.get();
        }
        try {
            count = connection->CountRows(sql, columns, view);
        } catch (...) {
            std::lock_guard<std::mutex> guard(mutex_);
            running_ = nullptr;
            throw;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = nullptr;
    } catch (const Exception& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    count_ = count;
    error_ = std::move(error);
    done_ = true;
}

bool RowCounter::Done() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return done_;
}

std::optional<std::int64_t> RowCounter::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

std::string RowCounter::Error() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return error_;
}

}  // namespace data
