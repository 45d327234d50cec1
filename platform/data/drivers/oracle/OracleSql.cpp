#include "platform/data/drivers/oracle/OracleSql.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/data/DataTexts.h"
#include "platform/data/OracleError.h"
#include "platform/data/drivers/SqlSelect.h"
#include "platform/data/drivers/oracle/OracleTexts.h"

namespace data::ora {

using namespace oci;

TFieldType FieldTypeOf(const ColumnType& t, int& size) {
    size = 0;
    switch (t.dataType) {
        case SQLT_CHR:
        case SQLT_AFC:
            size = t.charSize > 0 ? t.charSize : t.dataSize;
            return ftString;
        case SQLT_NUM:
            // NUMBER(p), NUMBER(p, 0) and INTEGER hold whole numbers (one beyond 64 bits keeps
            // its digits as text). FLOAT(b) (scale -127 with a precision) is binary floating
            // point. Everything else, a scale or an unconstrained NUMBER, is an exact decimal.
            if (t.scale == 0) return ftInteger;
            if (t.scale == -127 && t.precision > 0) return ftFloat;
            return ftBCD;
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE:
            return ftFloat;
        case SQLT_DAT:
            return ftDateTime;
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ:
            // A date-time field keeps whole seconds and no zone: as text, nothing is lost.
            size = kTimestampChars;
            return ftString;
        case SQLT_BIN:
            // RAW comes as its hexadecimal text, two digits per byte.
            size = t.dataSize * 2;
            return ftString;
        case SQLT_LNG:
        case SQLT_CLOB:
            return ftMemo;
        case SQLT_LBI:
        case SQLT_BLOB:
        case SQLT_BFILEE:
            return ftBlob;
        default:
            return ftString;
    }
}

bool IsKnownType(ub2 dataType) {
    switch (dataType) {
        case SQLT_CHR:
        case SQLT_AFC:
        case SQLT_NUM:
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE:
        case SQLT_DAT:
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ:
        case SQLT_INTERVAL_YM:
        case SQLT_INTERVAL_DS:
        case SQLT_BIN:
        case SQLT_LNG:
        case SQLT_LBI:
        case SQLT_CLOB:
        case SQLT_BLOB:
        case SQLT_BFILEE:
        case SQLT_RID:
        case SQLT_RDD:
            return true;
        default:
            return false;
    }
}

std::string UnknownTypeText(ub2 dataType, const std::string& typeName) {
    if (!typeName.empty()) return "(" + typeName + ")";
    switch (dataType) {
        case SQLT_JSON:
            return "(JSON)";
        case SQLT_VEC:
            return "(VECTOR)";
        case SQLT_BOL:
            return "(BOOLEAN)";
        case SQLT_REF:
            return "(REF)";
        default:
            return "(" + std::to_string(dataType) + ")";
    }
}

bool IsRowIdType(ub2 dataType) { return dataType == SQLT_RID || dataType == SQLT_RDD; }
bool IsLobType(ub2 dataType) {
    return dataType == SQLT_CLOB || dataType == SQLT_BLOB || dataType == SQLT_BFILEE;
}

DefineSpec DefineFor(const ColumnType& t) {
    if (IsLobType(t.dataType)) return {t.dataType, static_cast<int>(sizeof(OCILobLocator*))};
    if (t.dataType == SQLT_LNG) return {SQLT_LVC, kLongBytes + 4};
    if (t.dataType == SQLT_LBI) return {SQLT_LVB, kLongBytes + 4};
    switch (t.dataType) {
        case SQLT_CHR:
        case SQLT_AFC: {
            // The client converts to AL32UTF8: up to four bytes a character, whatever the server
            // holds.
            const int chars = t.charSize > 0 ? t.charSize : t.dataSize;
            return {SQLT_STR, std::max(chars, 1) * 4 + 1};
        }
        case SQLT_NUM:
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE:
            // Oracle writes a number in at most 64 characters (scientific notation beyond), and
            // the buffer holds the terminating NUL too.
            return {SQLT_STR, 65};
        case SQLT_BIN:
            return {SQLT_STR, std::max(t.dataSize, 1) * 2 + 1};
        case SQLT_RID:
        case SQLT_RDD:
            return {SQLT_STR, 4001};  // a UROWID of an index-organized table takes up to 4000
        default:
            return {SQLT_STR, 128};  // dates, timestamps, intervals as text
    }
}

int RowsPerFetch(std::size_t rowWidth) {
    if (rowWidth == 0) return kMaxFetchRows;
    return static_cast<int>(
        std::clamp<std::size_t>(kFetchBufferBytes / rowWidth, 1, kMaxFetchRows));
}

Value TextToValue(TFieldType type, std::string text) {
    switch (type) {
        case ftInteger: {
            char* end = nullptr;
            errno = 0;
            const long long n = std::strtoll(text.c_str(), &end, 10);
            // A NUMBER(38) beyond 64 bits keeps its digits exactly, as text.
            if (errno == 0 && end && *end == '\0') return static_cast<std::int64_t>(n);
            return text;
        }
        case ftFloat: {
            // Not strtod: it follows the process's locale, and Qt sets that from the environment
            // (a decimal comma under de_DE). The session writes numbers with a point.
            double d = 0;
            const char* begin = text.c_str();
            if (*begin == '+') ++begin;
            const auto [end, ec] = std::from_chars(begin, text.c_str() + text.size(), d);
            if (ec != std::errc() || end != text.c_str() + text.size())
                throw EOracleError(0, texts::Format(texts::kOracleBadNumber, text));
            return d;
        }
        case ftBCD:
            // Oracle writes fractions without their leading zero (".5", "-.25").
            if (text.rfind(".", 0) == 0) return "0" + text;
            if (text.rfind("-.", 0) == 0) return "-0" + text.substr(1);
            return text;
        default:
            return text;
    }
}

Value LongToValue(ub2 dataType, const char* data, std::size_t length) {
    // Bytes stay in the database, as a BLOB's do, and are read when asked for; a short value
    // comes whole, so that the cell needs no second trip.
    if (dataType == SQLT_LBI)
        return DbBlob{static_cast<std::int64_t>(length),
                      length <= DbBlob::kHeadBytes ? std::string(data, length) : std::string()};
    return std::string(data, length);
}

std::string ValueToText(const Value& v) {
    if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (auto d = std::get_if<double>(&v)) {
        // The shortest text that reads back as the same double, with a point whatever the locale.
        char text[40];
        const auto [end, ec] = std::to_chars(text, text + sizeof text, *d);
        return std::string(text, ec == std::errc() ? end : text);
    }
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return {};
}

const std::vector<std::string>& SessionSetup() {
    static const std::vector<std::string> statements{
        "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'",
        "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'",
        // Fractions as the column keeps them; the zone as stored (a region name or an offset),
        // so that a value written back stays in the zone it was read in.
        "ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF'",
        "ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF TZR'",
    };
    return statements;
}

int ProgramErrorCode(int oraCode) {
    switch (oraCode) {
        case 28:     // your session has been killed
        case 1012:   // not logged on
        case 3113:   // end-of-file on communication channel
        case 3114:   // not connected to ORACLE
        case 3135:   // connection lost contact
        case 12152:  // TNS: unable to send break message
        case 12537:  // TNS: connection closed
        case 12547:  // TNS: lost contact
        case 12570:  // TNS: packet reader failure
        case 12571:  // TNS: packet writer failure
            return kOraConnectionLost;
        default:
            return oraCode;
    }
}

ErrorKind OracleErrorKind(int oraCode) {
    switch (oraCode) {
        case 1:
            return ErrorKind::UniqueViolated;
        case 1400:  // cannot insert NULL
        case 1407:  // cannot update to NULL
            return ErrorKind::NotNullViolated;
        case 2291:  // parent key not found
        case 2292:  // child record found
            return ErrorKind::ForeignKeyViolated;
        case 2290:
            return ErrorKind::CheckViolated;
        case 1401:   // inserted value too large for column
        case 12899:  // value too large for column
            return ErrorKind::ValueTooLong;
        case 1438:
            return ErrorKind::ValueOutOfRange;  // larger than the precision allows
        case 1722:                              // invalid number
        case 1830:                              // date format picture ends too early
        case 1840:                              // input value not long enough for date
        case 1841:                              // year out of range
        case 1843:                              // not a valid month
        case 1847:                              // day of month out of range
        case 1858:                              // non-numeric character where numeric
        case 1861:                              // literal does not match format string
            return ErrorKind::InvalidValue;
        case 16000:
            return ErrorKind::ReadOnlyDatabase;  // database open for read-only access
        case 1536:                               // space quota exceeded
        case 1653:                               // unable to extend table
        case 1654:                               // unable to extend index
        case 1691:                               // unable to extend LOB segment
            return ErrorKind::DiskFull;
        case 54:     // resource busy, NOWAIT
        case 30006:  // resource busy, WAIT timeout
            return ErrorKind::Busy;
        case 60:    // deadlock
        case 8177:  // cannot serialize access
            return ErrorKind::Conflict;
        case 1031:
            return ErrorKind::NoPrivilege;
        case 1578:
            return ErrorKind::DatabaseDamaged;  // data block corrupted
        case 1114:                              // IO error writing block
        case 1115:                              // IO error reading block
            return ErrorKind::DiskIo;
        default:
            return ErrorKind::Other;
    }
}

std::string NativeCode(int oraCode) {
    char text[16];
    std::snprintf(text, sizeof text, "ORA-%05d", oraCode);
    return text;
}

std::string ConstraintOf(const std::string& message) {
    const std::size_t open = message.find('(');
    const std::size_t close = message.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return {};
    const std::string qualified = message.substr(open + 1, close - open - 1);
    const std::size_t dot = qualified.rfind('.');
    return dot == std::string::npos ? qualified : qualified.substr(dot + 1);
}

std::string LockRowSql(const std::string& table) {
    return "SELECT 1 FROM " + table + " WHERE ROWID = :1 FOR UPDATE NOWAIT";
}

std::string LockRowWaitSql(const std::string& table) {
    return "SELECT 1 FROM " + table + " WHERE ROWID = :1 FOR UPDATE WAIT 1";
}

std::string OwnSessionSql() {
    return "SELECT SID FROM V$SESSION WHERE SID = SYS_CONTEXT('USERENV', 'SID')";
}

std::string SessionIdSql() { return "SELECT SYS_CONTEXT('USERENV', 'SID') FROM DUAL"; }

std::string BlockingSessionSql() { return "SELECT BLOCKING_SESSION FROM V$SESSION WHERE SID = :1"; }

std::string SessionDetailSql(bool withStart) {
    if (!withStart)
        return "SELECT USERNAME, OSUSER, MACHINE, PROGRAM, MODULE FROM V$SESSION WHERE SID = :1";
    return "SELECT s.USERNAME, s.OSUSER, s.MACHINE, s.PROGRAM, s.MODULE, t.START_DATE "
           "FROM V$SESSION s LEFT OUTER JOIN V$TRANSACTION t ON t.ADDR = s.TADDR WHERE s.SID = :1";
}

std::string ReadRowSql(const std::string& table, const std::vector<std::string>& columns) {
    std::string list;
    for (const auto& c : columns) list += (list.empty() ? "" : ", ") + QuoteIdent(c);
    return "SELECT " + (list.empty() ? std::string("1") : list) + " FROM " + table +
           " WHERE ROWID = :1";
}

std::string DeleteSql(const std::string& table) {
    return "DELETE FROM " + table + " WHERE ROWID = :1";
}

std::string DescribeSql(const std::string& table) { return "SELECT * FROM " + table; }

namespace {

std::string Expression(const WriteColumn& c, int& bind) {
    switch (c.kind) {
        case WriteColumn::Bind:
            return ":" + std::to_string(++bind);
        case WriteColumn::EmptyBlob:
            return "EMPTY_BLOB()";
        case WriteColumn::EmptyClob:
            return "EMPTY_CLOB()";
        case WriteColumn::Null:
            return "NULL";
        case WriteColumn::Default:
            return "DEFAULT";
    }
    return "NULL";
}

}  // namespace

std::string InsertSql(const std::string& table, const std::vector<WriteColumn>& columns) {
    int bind = 0;
    std::string names, values;
    for (const auto& c : columns) {
        names += (names.empty() ? "" : ", ") + QuoteIdent(c.column);
        values += (values.empty() ? "" : ", ") + Expression(c, bind);
    }
    return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
}

std::string UpdateSql(const std::string& table, const std::vector<WriteColumn>& columns) {
    int bind = 0;
    std::string sets;
    for (const auto& c : columns)
        sets += (sets.empty() ? "" : ", ") + QuoteIdent(c.column) + " = " + Expression(c, bind);
    return "UPDATE " + table + " SET " + sets + " WHERE ROWID = :" + std::to_string(++bind);
}

std::string LobLocatorsSql(const std::string& table, const std::vector<std::string>& columns) {
    // NOWAIT changes nothing for a row this transaction has just written; it keeps a row held by
    // another session from making the save wait.
    return ReadRowSql(table, columns) + " FOR UPDATE NOWAIT";
}

std::string TableOfQuery(const std::string& sql) {
    const SelectParts parts = SplitSelect(sql);
    if (!parts.ok) return {};
    const std::string& rest = parts.fromRest;
    std::size_t i = 0;
    while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
    const std::size_t start = i;
    // owner.table, either part possibly quoted.
    while (i < rest.size()) {
        if (rest[i] == '"') {
            i = SkipQuoted(rest, i);
        } else if (IsWordChar(rest[i]) || rest[i] == '.') {
            ++i;
        } else {
            break;
        }
    }
    const std::string table = rest.substr(start, i - start);
    if (table.empty() || table == "(") return {};
    // Whatever follows may be an alias, then a clause; a comma or a join means more tables.
    for (std::size_t j = i; j < rest.size();) {
        const std::size_t k = SkipQuoted(rest, j);
        if (k != j) {
            j = k;
            continue;
        }
        if (rest[j] == ',' || KeywordAt(rest, j, "join")) return {};
        if (KeywordAt(rest, j, "where") || KeywordAt(rest, j, "order") ||
            KeywordAt(rest, j, "group"))
            break;
        ++j;
    }
    return table;
}

std::string DictionaryName(const std::string& table) {
    if (table.size() >= 2 && table.front() == '"' && table.back() == '"') {
        const std::string inner = table.substr(1, table.size() - 2);
        if (inner.find('"') != std::string::npos) return {};
        return inner;
    }
    if (table.find('.') != std::string::npos || table.find('"') != std::string::npos) return {};
    std::string upper = table;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::uint64_t Utf16Units(const char* text, std::size_t length) {
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

void WriteChunks(std::int64_t total, std::size_t chunk, bool text,
                 const std::function<std::size_t(std::int64_t, char*, std::size_t)>& source,
                 const std::function<sword(const char*, std::size_t, oraub8)>& send,
                 const std::function<void(std::int64_t)>& progress) {
    if (total <= 0) return;
    std::string buffer(chunk, '\0');
    std::int64_t at = 0;
    oraub8 offset = 1;  // bytes of a BLOB, UTF-16 code units of a CLOB
    while (at < total) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(total - at, static_cast<std::int64_t>(chunk)));
        std::size_t n = source(at, buffer.data(), want);
        if (n == 0)
            throw EOracleError(0, texts::Format(texts::kOracleLobTooShort, std::to_string(at),
                                                std::to_string(total)));
        if (text && at + static_cast<std::int64_t>(n) < total) {
            // The rest of a character cut at the end goes with the next write.
            std::size_t whole = n;
            while (whole > 0 && (static_cast<unsigned char>(buffer[whole - 1]) & 0xC0) == 0x80)
                --whole;
            if (whole > 0) {
                const auto lead = static_cast<unsigned char>(buffer[whole - 1]);
                const std::size_t needs = lead >= 0xF0   ? 4
                                          : lead >= 0xE0 ? 3
                                          : lead >= 0xC0 ? 2
                                                         : 1;
                if (n - (whole - 1) < needs) n = whole - 1;
            }
            if (n == 0) n = want;  // no whole character fits: the chunk is far too small
        }
        const sword status = send(buffer.data(), n, offset);
        if (status != OCI_SUCCESS)
            throw EOracleError(
                0, texts::Format(texts::kOracleCallFailed, "OCILobWrite2", std::to_string(status)));
        at += static_cast<std::int64_t>(n);
        offset += text ? Utf16Units(buffer.data(), n) : n;
        progress(static_cast<std::int64_t>(n));
    }
}

}  // namespace data::ora
