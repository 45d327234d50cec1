// The Windows program has no PostgreSQL client library: a PostgreSQL URL at the logon is refused
// saying that the Linux program opens it.
#include "platform/data/drivers/postgres/PostgresDriver.h"

#include "platform/data/DataTexts.h"
#include "platform/data/OracleError.h"

namespace data {

std::unique_ptr<Connection> OpenPostgresConnection(const ConnectParams&) {
    throw EOracleError(0, texts::Format(texts::kPostgresMissing));
}

}  // namespace data
