#pragma once
// Every text the data layer shows, in one place. Sources are UTF-8; Format turns a text into the
// ANSI code page and fills in %1, %2, ... with arguments that already are in it.

#include <initializer_list>
#include <string>

namespace data::texts {

inline constexpr const char* kFieldNotFound = "フィールド '%1' が見つかりません。";
inline constexpr const char* kFieldRequired = "フィールド '%1' には値が必要です。";
inline constexpr const char* kNotEditing = "データセットが編集モードでも挿入モードでもありません。";
inline constexpr const char* kDataSetClosed = "データセットが開かれていません。";
inline constexpr const char* kNoCurrentRecord = "現在のレコードがありません。";
// A placeholder for rows that a find passed over and that are read when they are shown.
inline constexpr const char* kRowNotRead =
    "この行はまだ読み込まれていません。行が表示されてからもう一度操作してください。";
inline constexpr const char* kDataSetReadOnly = "データセットは読み取り専用なので変更できません。";
inline constexpr const char* kNoCachedUpdates =
    "キャッシュ更新が有効でないデータセットは変更できません。";
inline constexpr const char* kNoRowId =
    "キャッシュ更新を使うには、SQL 文の選択リストに rowid を含めてください。";
inline constexpr const char* kRowVanished =
    "レコードが他のユーザーによって削除されています。データを開き直してください。";
// Sorting and filtering put clauses on the query, which needs a query over one table.
inline constexpr const char* kViewNeedsOneTable =
    "並べ替えと絞り込みは、1 つのテーブルをそのまま開いたときだけ使えます。";
// Filter cells of the grid.
inline constexpr const char* kFilterBadValue = "列 '%1' の条件 '%2' を読めません。%3";
inline constexpr const char* kFilterBadSize =
    "列 '%1' の条件 '%2' を読めません。サイズは数値と単位で書いてください (例: >10MB、<=500KB、=0)。";
inline constexpr const char* kFilterBlobText =
    "列 '%1' は BLOB なので、サイズ (例: >10MB) か NULL / NOT NULL で絞り込んでください。";
inline constexpr const char* kTableReshaped =
    "テーブルの列が開いたときから変わっています。テーブルを開き直してください。";
// The user stopped a sort or a filter before it came back; the rows stay as they were.
inline constexpr const char* kStopped = "中止しました。表示は変わっていません。";
inline constexpr const char* kColumnNotShapeable =
    "列 '%1' はテーブルの列ではないため、並べ替えや絞り込みには使えません。";
// A write by row address that would change no row although the row is there: the database's own
// rules (row-level security, a trigger, a view's check) keep this user from changing it.
inline constexpr const char* kRowNotChangeable =
    "このレコードを変更または削除する権限がありません (データベースの行のセキュリティ規則などが変更を許していません)。"
    "変更を取り消すか、データベースの管理者に確認してください。";
// A write by row address that would change several rows: the address does not name one row.
inline constexpr const char* kRowAddressNotUnique =
    "テーブル '%1' の行の位置が一意でないため、1 行だけを変更する書き込みが %2 行を変更しようとしました。"
    "何も保存していません。";
// Tables whose rows open read-only, and why.
inline constexpr const char* kNoRowAddress =
    "テーブル '%1' には行を一つに特定する方法 (rowid または主キー) がないため、読み取り専用で開きました。";
inline constexpr const char* kInternalTable =
    "テーブル '%1' は全文検索などの仮想テーブルがデータを保つための内部のテーブルです。"
    "書き換えると仮想テーブルが壊れるため、読み取り専用で開きました。";
inline constexpr const char* kViewReadOnly = "'%1' はビューなので、読み取り専用で開きました。";
// Who holds a row or a database file that another session or program is writing.
inline constexpr const char* kLockHeldBySession = "ユーザー %1（%2）が %3 から編集中です。";
inline constexpr const char* kLockHeldBySessionPlain = "ユーザー %1 が %2 から編集中です。";
// Where the database names the holder but not since when (Oracle without V$TRANSACTION).
inline constexpr const char* kLockHeldBySessionSinceUnknown = "ユーザー %1（%2）が編集中です。";
inline constexpr const char* kLockHeldByProcess = "プロセス %1（PID %2、ユーザー %3）がファイルを使用中です。";
inline constexpr const char* kRowChanged =
    "レコードは読み込まれた後に他のユーザーによって変更されています。データを開き直してください。";
inline constexpr const char* kOtherConnection =
    "このデータは別のデータベース接続で読み込まれたため、いまの接続では編集も保存もできません。"
    "テーブルを開き直してください。";
inline constexpr const char* kNoSession = "データセット '%1' にセッションが設定されていません。";
inline constexpr const char* kEmptySql = "データセット '%1' の SQL 文が空です。";
inline constexpr const char* kNotConnected = "データベースにログオンしていません。";
inline constexpr const char* kNotAnInteger = "'%1' は有効な整数値ではありません。";
inline constexpr const char* kNotAFloat = "'%1' は有効な数値ではありません。";
inline constexpr const char* kNotADateTime = "'%1' は有効な日付・時刻ではありません。";
inline constexpr const char* kNotABoolean = "'%1' は有効なブール値ではありません。";
inline constexpr const char* kValueNotInteger = "フィールド '%1' の値は整数ではありません。";
inline constexpr const char* kValueNotFloat = "フィールド '%1' の値は数値ではありません。";
// File errors: the step that failed, then the system's reason on the next line.
inline constexpr const char* kFileOpenFailed = "ファイル '%1' を開けません。\n%2";
inline constexpr const char* kFileReadFailed = "ファイル '%1' を読み込めません。\n%2";
inline constexpr const char* kFileCreateFailed = "ファイル '%1' を作成できません。\n%2";
inline constexpr const char* kFileWriteFailed = "ファイル '%1' に書き込めません。\n%2";
inline constexpr const char* kFileFinishFailed = "ファイル '%1' への書き込みを完了できません。\n%2";
inline constexpr const char* kTempFileCreateFailed = "BLOB 用の一時ファイルを作成できません。\n%1";
inline constexpr const char* kTempFileWriteFailed = "BLOB 用の一時ファイルに書き込めません。\n%1";
inline constexpr const char* kTempFileReadFailed = "BLOB 用の一時ファイルを読み込めません。\n%1";
// A loaded file that another program wrote before its content could be set aside.
inline constexpr const char* kHeldFileChanged =
    "ファイル '%1' は読み込んだ後で別のプログラムに書き換えられ、読み込んだときの内容を残せませんでした。"
    "もう一度読み込んでください。\n%2";
inline constexpr const char* kHeldFileOvertaken = "内容を写し終える前に書き換えが始まりました。";
inline constexpr const char* kSqliteOpenFailed = "SQLite データベース '%1' を開けません。(%2)";
inline constexpr const char* kSqliteNoFile =
    "SQLite データベース '%1' が見つかりません。パスを確認してください。";
// The Windows program is built without PostgreSQL's client library.
inline constexpr const char* kPostgresMissing =
    "Windows 版の QUILLAN は PostgreSQL に接続できません。PostgreSQL のデータベースは Linux 版の QUILLAN で開いてください。";
inline constexpr const char* kLogonCaption = "ログオン";
inline constexpr const char* kLogonUsername = "ユーザー名(&U):";
inline constexpr const char* kLogonPassword = "パスワード(&P):";
inline constexpr const char* kLogonDatabase = "データベース(&D):";
inline constexpr const char* kLogonOk = "OK";
inline constexpr const char* kLogonCancel = "キャンセル";

// The text in the ANSI code page with %1.. replaced.
std::string Format(const char* utf8Text, std::initializer_list<std::string> args = {});
template <class... A>
std::string Format(const char* utf8Text, const A&... args) {
    return Format(utf8Text, {std::string(args)...});
}

}  // namespace data::texts
