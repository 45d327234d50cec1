#pragma once
// The Oracle side of the driver that needs no client: how described columns become field types
// and fetch buffers, how fetched texts become cache values, the statements the driver runs, how
// the server's error numbers map onto the program's, and the piece sequence of a LOB write.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/FieldTypes.h"
#include "platform/data/Value.h"
#include "platform/data/drivers/ErrorKinds.h"
#include "platform/data/drivers/oracle/Oci.h"

namespace data::ora {

// A column as OCI describes it (OCI_ATTR_DATA_TYPE, _DATA_SIZE, _PRECISION, _SCALE, _CHAR_SIZE).
struct ColumnType {
    oci::ub2 dataType = 0;
    int dataSize = 0;   // bytes on the server
    int precision = 0;  // NUMBER: 0 when not given
    int scale = 0;      // NUMBER: -127 for a FLOAT or an unconstrained NUMBER
    int charSize = 0;   // characters of a character column
};

// Field type and size (characters of a text column; 0 otherwise). A TIMESTAMP is text in the
// session's form, fractions and zone included, so that it is shown and written back exactly.
TFieldType FieldTypeOf(const ColumnType& t, int& size);
// Types the driver fetches as text or locators; any other (an object type, XMLTYPE, REF, JSON,
// VECTOR, BOOLEAN) is not fetched, but shown read-only by its type name.
bool IsKnownType(oci::ub2 dataType);
// "(XMLTYPE)": the cell text of a column of a type the driver does not fetch; `typeName` is the
// name the describe gave for an object type or REF.
std::string UnknownTypeText(oci::ub2 dataType, const std::string& typeName);
inline constexpr int kTimestampChars = 64;
bool IsRowIdType(oci::ub2 dataType);
bool IsLobType(oci::ub2 dataType);  // CLOB/NCLOB, BLOB, BFILE: fetched as locators

// How a column is defined for fetching: a LOB as a locator, LONG and LONG RAW whole (up to
// kLongBytes) with their length in front, everything else as text in the session's formats (see
// SessionSetup).
inline constexpr int kLongBytes = 8 << 20;
struct DefineSpec {
    oci::ub2 externalType = oci::SQLT_STR;
    int width = 0;  // bytes per row; for a locator the size of the pointer
};
DefineSpec DefineFor(const ColumnType& t);
// Rows per array fetch: as many as fit the fetch buffer, at least 1, at most kMaxFetchRows.
inline constexpr int kMaxFetchRows = 256;
inline constexpr std::size_t kFetchBufferBytes = std::size_t{4} << 20;
int RowsPerFetch(std::size_t rowWidth);

// The cache's value for a fetched text of a column of that field type: integers and decimals in
// Oracle's own form ("-.5", "1.5E+20"), dates already in the session's form.
Value TextToValue(TFieldType type, std::string text);
// The cache's value of a fetched LONG (text): the whole of it; of a LONG RAW (bytes): its size,
// as for a BLOB left in the database (see OpenBlob), with its bytes when they are few.
Value LongToValue(oci::ub2 dataType, const char* data, std::size_t length);
// The text a value is bound as.
std::string ValueToText(const Value& v);

// Statements that make every session read and write the forms above, whatever the client's
// NLS settings are.
const std::vector<std::string>& SessionSetup();

// The program's error number for a server error: 1 and 54 as they are, every way of losing the
// connection as kOraConnectionLost, everything else unchanged.
int ProgramErrorCode(int oraCode);
// What kind of failure an ORA error number reports.
ErrorKind OracleErrorKind(int oraCode);
// The server's own code as Oracle writes it: "ORA-00054".
std::string NativeCode(int oraCode);
// The constraint a message names ("ORA-00001: unique constraint (SCOTT.PK) violated" -> "PK").
std::string ConstraintOf(const std::string& message);

// Statement texts. `table` is the table as the window's statement names it.
std::string LockRowSql(const std::string& table);
// The same lock waiting a second at most (ORA-30006 then), for the probe that finds the holder.
std::string LockRowWaitSql(const std::string& table);
// The lock holder's lookup in the dynamic performance views: this session's own V$SESSION row
// (fails with ORA-00942 without the privilege to read it); a session's number (SID); the session
// a session waits for (:1 its SID); of a session (:1), USERNAME, OSUSER, MACHINE, PROGRAM, MODULE
// and, `withStart`, when its transaction began (V$TRANSACTION.START_DATE).
std::string OwnSessionSql();
std::string SessionIdSql();
std::string BlockingSessionSql();
std::string SessionDetailSql(bool withStart);
std::string ReadRowSql(const std::string& table, const std::vector<std::string>& columns);
std::string DeleteSql(const std::string& table);
std::string DescribeSql(const std::string& table);
// One column of a write: a value bound by position, or a new empty LOB whose content is written
// through a locator afterwards.
struct WriteColumn {
    std::string column;
    enum Kind { Bind, EmptyBlob, EmptyClob, Null, Default } kind = Bind;
};
// INSERT/UPDATE with binds :1.. for the Bind columns in order (UPDATE: then the row's ROWID). An
// INSERT names at least one column (a Default one for a row of defaults). No RETURNING: a bind
// that receives a RETURNING value needs data-at-execute callbacks (ORA-24369 without them); the
// locators of the new LOBs come from LobLocatorsSql instead.
std::string InsertSql(const std::string& table, const std::vector<WriteColumn>& columns);
std::string UpdateSql(const std::string& table, const std::vector<WriteColumn>& columns);
// The LOB columns of one row by its ROWID (:1), locked for this transaction: a LOB is written
// only through a locator of a row the session has locked (ORA-22920 otherwise).
std::string LobLocatorsSql(const std::string& table, const std::vector<std::string>& columns);

// The one table a query reads from ("select ... from T where ..."), as written; empty when the
// statement reads more than one table or is not a plain query.
std::string TableOfQuery(const std::string& sql);
// A table reference as the data dictionary spells it: unquoted names in upper case, quoted ones
// without their quotes; empty for a reference with an owner.
std::string DictionaryName(const std::string& table);

// Sends `total` bytes from `source` through `send` as whole writes of up to `chunk` bytes, each at
// its own 1-based offset (OCI_ONE_PIECE). No piecewise operation stays open between two writes,
// so `progress`, told each write's size, may run the event loop or throw to cancel while the
// session is free for other calls, and a source that throws leaves nothing to end. For a CLOB
// (`text`), a write ends on a whole UTF-8 character and the offsets count UTF-16 code units, as
// the client counts a CLOB's characters. `send` returns the call's status, which must be
// OCI_SUCCESS. A source that ends early is an error.
void WriteChunks(
    std::int64_t total, std::size_t chunk, bool text,
    const std::function<std::size_t(std::int64_t offset, char* buffer, std::size_t length)>& source,
    const std::function<oci::sword(const char* data, std::size_t length, oci::oraub8 offset)>& send,
    const std::function<void(std::int64_t bytes)>& progress);
// UTF-16 code units of UTF-8 text: one per character, two for one outside the BMP.
std::uint64_t Utf16Units(const char* text, std::size_t length);

}  // namespace data::ora
