/*
 * Japanese message templates for the Oracle driver's failures, each with numbered placeholders
 * that texts::Format fills: loading the client library and its environment, connecting, losing the
 * connection (also during a commit), BFILE and LOB limits, LONG size limits, and numbers from the
 * server that cannot be read.
 */
#pragma once
// The texts the Oracle driver adds to the client's and the server's own messages (UTF-8; see
// texts::Format).

namespace data::texts {

// %2 is followed directly by the next sentence, so each reason line put into it must end with its
// own line break.
inline constexpr const char* kOracleClientNotFound =
    "Oracle クライアント ライブラリ (%1) を読み込めないため、Oracle "
    "データベースに接続できません。\n"
    "探した場所と読み込めなかった理由:\n%2"
    "Oracle Instant Client (Basic または Basic Light) を "
    "https://www.oracle.com/database/technologies/"
    "instant-client.html から入手して展開し、その場所を環境変数 %3 に設定するか、"
    "ORACLE_HOME を設定してから、このプログラムを起動し直してください。(%4)";
// One reason line for %2 above: %1 names the missing file.
inline constexpr const char* kOracleClientNoFile = "%1 がありません";
inline constexpr const char* kOracleClientNoFolder = "フォルダーがありません";
// %1 is the library, %2 the function it lacks.
inline constexpr const char* kOracleClientIncomplete =
    "Oracle クライアント ライブラリ '%1' に関数 %2 がありません。Oracle Client 11.2 "
    "以降をインストールしてください。";
inline constexpr const char* kOracleEnvironmentFailed =
    "Oracle クライアントの環境を初期化できません (OCIEnvNlsCreate の戻り値 %1)。"
    "Oracle クライアントのインストールを確認してください。";
inline constexpr const char* kOracleConnectFailed = "Oracle データベースに接続できません。\n%1";
inline constexpr const char* kOracleConnectionLost =
    "Oracle サーバーとの接続が切れました。保存していない変更はそのまま残っています。"
    "ログオンし直してから、もう一度保存してください。\n%1";
// Separate from kOracleConnectionLost because the commit's outcome is unknown, so the user is told
// to check the data rather than save again.
inline constexpr const char* kOracleCommitUnknown =
    "コミットの応答を受け取る前に Oracle "
    "サーバーとの接続が切れたため、変更がデータベースに保存されたか"
    "どうか分かりません。ログオンし直して、データを確かめてください。\n%1";
inline constexpr const char* kOracleCallFailed =
    "Oracle クライアントの %1 が失敗しました (戻り値 %2)。";
inline constexpr const char* kOracleBfileReadOnly =
    "列 '%1' は BFILE (サーバー上のファイルへの参照) なので、ファイルを読み込むことはできません。"
    "BFILE の内容をファイルに保存することはできます。";
inline constexpr const char* kOracleBfileMissing =
    "列 '%1' の BFILE が指すファイルをデータベース サーバーで開けないため、内容を読めません "
    "(ファイルまたはディレクトリがないか、読む権限がありません)。\n%2";
inline constexpr const char* kOracleNotALob =
    "列 '%1' は LOB (BLOB、CLOB、NCLOB、BFILE) ではありません。";
// %1 is the bytes received before the source ended, %2 the bytes expected.
inline constexpr const char* kOracleLobTooShort =
    "BLOB の書き込み中にデータが %1 バイトで終わりました (予定 %2 バイト)。変更は取り消されます。";

inline constexpr const char* kOracleLobMadeNull =
    "列 '%1' の内容を書き込めません。空の LOB を書き込んだ行で、この列が NULL "
    "になっています (トリガーなどが値を変えた可能性があります)。変更は取り消されます。";

inline constexpr const char* kOracleValueTruncated =
    "列 '%1' の値が読み込み用の領域 (%2 バイト) より長いため、読み込めません。"
    "値を途中で切って表示したり保存したりしないよう、読み込みを中止しました。";
// %2 is in megabytes, not bytes.
inline constexpr const char* kOracleLongTooLarge =
    "列 '%1' (LONG または LONG RAW) の値が %2 MB を超えているため、読み込めません。"
    "値を途中で切って表示したり保存したりしないよう、読み込みを中止しました。";

// Mixed units: %2 is the value's size in bytes, %3 the read-back limit in megabytes.
inline constexpr const char* kOracleLongTooLargeToWrite =
    "列 '%1' (LONG または LONG RAW) に %2 バイトの値は書き込めません。このプログラムが LONG の値を"
    "読み戻せるのは %3 MB までのため、書き込みを中止しました。変更は取り消されます。"
    "大きな内容は BLOB または CLOB の列に保存してください。";
inline constexpr const char* kOracleLongHasNoSize =
    "列 '%1' は LONG または LONG RAW なので、大きさで並べ替えたり絞り込んだりできません "
    "(Oracle は SQL の中で LONG の長さを求められません)。";
inline constexpr const char* kOracleLongNotSearchable =
    "列 '%1' は LONG なので、文字で絞り込めません "
    "(Oracle は SQL の中で LONG を関数に渡せません)。この列を絞り込みの条件から外してください。";

// %1 is the number text as received.
inline constexpr const char* kOracleBadNumber = "Oracle から受け取った数値 '%1' を読み取れません。";

}  // namespace data::texts
