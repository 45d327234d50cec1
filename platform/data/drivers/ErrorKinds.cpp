#include "platform/data/drivers/ErrorKinds.h"

#include <sqlite3.h>

#include <utility>

namespace data {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// SQLite keeps no declared length; a length limit is a CHECK on length(...), and its message
// quotes the expression when the constraint has no name.
ErrorKind CheckKind(std::string_view text) {
    return Contains(text, "length(") ? ErrorKind::ValueTooLong : ErrorKind::CheckViolated;
}

// For a bare SQLITE_CONSTRAINT (or a code that says less than the text): the text's own words.
ErrorKind SqliteKindFromText(std::string_view text) {
    const std::pair<std::string_view, ErrorKind> prefixes[] = {
        {"UNIQUE constraint failed", ErrorKind::UniqueViolated},
        {"NOT NULL constraint failed", ErrorKind::NotNullViolated},
        {"FOREIGN KEY constraint failed", ErrorKind::ForeignKeyViolated},
        {"attempt to write a readonly database", ErrorKind::ReadOnlyDatabase},
        {"database or disk is full", ErrorKind::DiskFull},
        {"database is locked", ErrorKind::Busy},
        {"string or blob too big", ErrorKind::ValueTooLong},
        {"cannot store", ErrorKind::InvalidValue},
    };
    for (const auto& [prefix, kind] : prefixes) {
        if (StartsWith(text, prefix)) return kind;
    }
    if (StartsWith(text, "CHECK constraint failed")) return CheckKind(text);
    return ErrorKind::Other;
}

}  // namespace

ErrorKind SqliteErrorKind(int extendedCode, std::string_view text) {
    switch (extendedCode) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_ROWID:
            return ErrorKind::UniqueViolated;
        case SQLITE_CONSTRAINT_NOTNULL:
            return ErrorKind::NotNullViolated;
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return ErrorKind::ForeignKeyViolated;
        case SQLITE_CONSTRAINT_CHECK:
            return CheckKind(text);
        case SQLITE_CONSTRAINT_DATATYPE:
            return ErrorKind::InvalidValue;
        default:
            break;
    }
    switch (extendedCode & 0xFF) {
        case SQLITE_READONLY:
            return ErrorKind::ReadOnlyDatabase;
        case SQLITE_FULL:
            return ErrorKind::DiskFull;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorKind::Busy;
        case SQLITE_TOOBIG:
            return ErrorKind::ValueTooLong;
        case SQLITE_MISMATCH:
            return ErrorKind::InvalidValue;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ErrorKind::NoPrivilege;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ErrorKind::DatabaseDamaged;
        case SQLITE_IOERR:
            return ErrorKind::DiskIo;
        default:
            return SqliteKindFromText(text);
    }
}

ErrorKind PostgresErrorKind(std::string_view sqlState) {
    const std::pair<std::string_view, ErrorKind> states[] = {
        {"23505", ErrorKind::UniqueViolated},     {"23502", ErrorKind::NotNullViolated},
        {"23503", ErrorKind::ForeignKeyViolated}, {"23514", ErrorKind::CheckViolated},
        {"22001", ErrorKind::ValueTooLong},       {"22003", ErrorKind::ValueOutOfRange},
        {"22008", ErrorKind::ValueOutOfRange},    {"22P02", ErrorKind::InvalidValue},
        {"22007", ErrorKind::InvalidValue},       {"22018", ErrorKind::InvalidValue},
        {"25006", ErrorKind::ReadOnlyDatabase},   {"53100", ErrorKind::DiskFull},
        {"55P03", ErrorKind::Busy},               {"40P01", ErrorKind::Conflict},
        {"40001", ErrorKind::Conflict},           {"42501", ErrorKind::NoPrivilege},
        {"XX001", ErrorKind::DatabaseDamaged},    {"XX002", ErrorKind::DatabaseDamaged},
        {"58030", ErrorKind::DiskIo},
    };
    for (const auto& [state, kind] : states) {
        if (sqlState == state) return kind;
    }
    return ErrorKind::Other;
}

std::string_view ErrorKindSentence(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Other:
            return "データベースが処理を受け付けませんでした。"
                   "次の行のデータベースのメッセージを確かめて、データかテーブルの定義を直してください。";
        case ErrorKind::UniqueViolated:
            return "同じキーの値を持つ行がすでにあります。キーの値を変えてから、もう一度保存してください。";
        case ErrorKind::NotNullViolated:
            return "値が必要な列が空のままです。その列に値を入力してから、もう一度保存してください。";
        case ErrorKind::ForeignKeyViolated:
            return "参照先の表にない値を参照しているか、他の表から参照されている行を削除しようとしました。"
                   "参照先の値を確かめてから、もう一度保存してください。";
        case ErrorKind::CheckViolated:
            return "値が表の制約 (CHECK) を満たしていません。値を直してから、もう一度保存してください。";
        case ErrorKind::ValueTooLong:
            return "値が列に入る長さを超えています。値を短くしてから、もう一度保存してください。";
        case ErrorKind::ValueOutOfRange:
            return "値が列に入る範囲を超えています。値を直してから、もう一度保存してください。";
        case ErrorKind::InvalidValue:
            return "値が列のデータ型に合いません。値を直してから、もう一度保存してください。";
        case ErrorKind::ReadOnlyDatabase:
            return "データベースが読み取り専用のため、書き込めません。"
                   "データベースへの書き込み権限を確かめてください。";
        case ErrorKind::DiskFull:
            return "データベースのディスクがいっぱいで、書き込めません。"
                   "空き領域を増やしてから、もう一度保存してください。";
        case ErrorKind::Busy:
            return "他のセッションがデータを使用中のため、待ち時間のうちに処理できませんでした。"
                   "しばらくしてから、もう一度実行してください。";
        case ErrorKind::Conflict:
            return "他のセッションの処理と競合したため、取り消されました。もう一度実行してください。";
        case ErrorKind::NoPrivilege:
            return "この操作を行う権限がありません。データベースの管理者に権限を確かめてください。";
        case ErrorKind::DatabaseDamaged:
            return "データベースが壊れているか、データベースのファイルではありません。"
                   "データベースの管理者に連絡してください。";
        case ErrorKind::DiskIo:
            return "データベースのファイルを読み書きできませんでした。ディスクの状態を確かめてください。";
    }
    return {};
}

std::string DatabaseErrorMessage(ErrorKind kind, const std::string& databaseText) {
    std::string message(ErrorKindSentence(kind));
    if (!databaseText.empty()) message += "\n" + databaseText;
    return message;
}

}  // namespace data
