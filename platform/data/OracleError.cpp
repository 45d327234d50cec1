#include "platform/data/OracleError.h"

VCL_DEFINE_CLASS(EDatabaseError, Exception)
VCL_DEFINE_CLASS(EOracleError, EDatabaseError)

EOracleError::EOracleError(int errorCode, std::string message, TDatabaseErrorDetail detail)
    : EDatabaseError(std::move(message)), errorCode_(errorCode), detail_(std::move(detail)) {}
