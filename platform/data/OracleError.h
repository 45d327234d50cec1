#pragma once
// Database errors. Every driver reports its failures as EOracleError carrying Oracle's error
// number for the cases the program relies on (54: row held by another session, 1: unique key
// violated) and the database's own text otherwise.

#include <string>

#include "platform/vcl/SysUtils.h"

class EDatabaseError : public Exception {
    VCL_DECLARE_CLASS(EDatabaseError)
public:
    using Exception::Exception;
};

// What a database said beyond the message, for diagnosing a failure in the field.
struct TDatabaseErrorDetail {
    std::string constraintName;  // the constraint a violation names; empty otherwise
    std::string nativeCode;      // the database's own code ("SQLITE_BUSY (5)", SQLSTATE "23505", "ORA-00001")
    std::string statement;       // the statement that failed; empty when none ran
    // Who holds what a statement could not have (error 54): a line to show below the message,
    // naming the session or process; empty when the database does not say.
    std::string holder = {};
};

class EOracleError : public EDatabaseError {
    VCL_DECLARE_CLASS(EOracleError)
public:
    EOracleError(int errorCode, std::string message, TDatabaseErrorDetail detail = {});

    // Oracle's error number (54, 1, 3113), or the driver's own code for everything else (0 if none).
    int ErrorCode() const noexcept { return errorCode_; }
    // The constraint named by a constraint violation; empty otherwise.
    const std::string& ConstraintName() const noexcept { return detail_.constraintName; }
    const std::string& NativeCode() const noexcept { return detail_.nativeCode; }
    const std::string& Statement() const noexcept { return detail_.statement; }
    const TDatabaseErrorDetail& Detail() const noexcept { return detail_; }

private:
    int errorCode_;
    TDatabaseErrorDetail detail_;
};

namespace data {
inline constexpr int kOraUniqueViolated = 1;
inline constexpr int kOraRowLocked = 54;
// The session's server went away (ORA-03113); what was not committed is gone with it.
inline constexpr int kOraConnectionLost = 3113;
}  // namespace data
