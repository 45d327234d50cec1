/*
 * Moves BLOB column contents between a data set and a folder in both directions: saving chosen
 * rows as one file each, and loading files into new rows or into rows whose name column matches. A
 * save goes from SaveRowsToFolder to SaveToFolderDialog, which previews names through NamePattern,
 * PlanName and UniqueNames. It then goes to FolderSave, which reads rows in batches, writes each
 * file under a part file in a TargetFolder, places it under its name and ends with a summary box.
 * A load goes from LoadFilesIntoRows to LoadFilesDialog, which rebuilds a PlanLoad plan on every
 * change; it then plans again and loads each file through TBlobField::LoadFromFile. Both runs
 * share RunProgress for counts, bytes and Cancel, and both take a TDataSet::ReadingHold so that
 * only the run reads rows and the record indexes it works with stay where they are.
 */
#include "bulk/BulkFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include <string>

#include "bulk/SafeFileName.h"
#include "bulk/TargetFolder.h"
#include "platform/data/DB.h"
#include "platform/data/FileIO.h"
#include "platform/data/NativeFile.h"
#include "platform/vcl/AnsiStrings.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ModalSeam.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TransferProgress.h"
#include "viewer/ContentKind.h"
#include "viewer/ContentSource.h"

namespace bulk {

namespace {

// Decodes the UTF-8 literals below into QString; every user-facing text in this file passes
// through it.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Texts of the save.
const char* const kSaveRowsCaption = "選択した行をフォルダに保存...";
const char* const kSaveDialogTitle = "選択した行をフォルダに保存";
const char* const kFolderLabel = "保存先フォルダ(&F):";
const char* const kBrowseCaption = "参照(&B)...";
const char* const kColumnLabel = "列(&C):";
const char* const kPatternLabel = "ファイル名(&N):";
const char* const kPatternHint = "{列名} は行のその列の値、{#} は行番号になります。";
const char* const kPreviewLabel = "ファイル名の例:";
const char* const kSaveButton = "保存(&S)";
const char* const kCancelButton = "キャンセル";
// The %1 of these two counts is filled by RowsText: the counted total or rowCount_ for the first,
// rowCount_ for the second when rows are still unread.
const char* const kRowsToSave = "%1 行を保存します。";
const char* const kRowsToSaveThroughEnd = "%1 行と、まだ読み込んでいない残りの行を保存します。";
const char* const kNoFolder = "保存先フォルダを指定してください。";
const char* const kNotAFolder = "保存先フォルダ '%1' がありません。";
const char* const kNoBlobColumn = "保存する BLOB の列を選んでください。";
const char* const kUnknownColumn = "ファイル名のパターンにある列 '%1' はこの表にありません。";
const char* const kBlobInPattern = "BLOB の列 '%1' はファイル名に使えません。";
const char* const kEmptyPattern = "ファイル名のパターンを入力してください。";
const char* const kPreviewNull = "(NULL のため保存しません)";
const char* const kPreviewNoName = "(ファイル名を作れません)";
const char* const kChooseFolderTitle = "保存先フォルダ";
const char* const kExistsQuestion =
    "'%1' は既にあります。\n"
    "既にあるファイルをどうしますか？ この選択はこの保存の終わりまで使います。";
const char* const kOverwrite = "上書き(&O)";
const char* const kSkip = "スキップ(&K)";
const char* const kSaveAsOther = "別名で保存(&R)";
const char* const kStop = "中止";
const char* const kSavingCaption = "フォルダに保存しています";
// Filled by RunProgress::Report in this order: caption, files done, total files (with a trailing
// "+" while more rows may come), bytes done, bytes total, then the current file name on its own
// line.
const char* const kProgressText = "%1\n%2 / %3 件    %4 / %5\n%6";
// %1 is the count of files written, %2 the folder and %3 the byte size written, as ShowSummary
// fills them.
const char* const kSavedSummary = "%1 件のファイルを '%2' に保存しました (%3)。";
const char* const kSkippedSummary = "スキップ: %1 件";
const char* const kFailedSummary = "保存できなかったもの: %1 件";
const char* const kCancelledSummary = "保存は途中で中止されました。残りの行は保存していません。";
const char* const kStoppedSummary = "エラーのため保存を止めました。残りの行は保存していません。";
const char* const kSkippedNull = "%1 行目: NULL のため保存しませんでした。";
const char* const kSkippedExists = "%1: 既にあるためスキップしました。";
const char* const kFailedName = "%1 行目: ファイル名を作れません (パターンから空の名前になりました)。";
// %1 is the 1-based row number, %2 the file name tried and %3 the reason given by the failing
// step.
const char* const kFailedRow = "%1 行目 (%2): %3";
const char* const kOpenFolder = "フォルダを開く(&O)";
const char* const kFolderOpenFailed = "保存先フォルダ '%1' を開けません。\n%2";

// Texts of the load.
const char* const kLoadFilesCaption = "フォルダから読み込み...";
const char* const kLoadDialogTitle = "ファイルを行に読み込み";
const char* const kSourceLabel = "読み込むフォルダ(&F):";
const char* const kChooseFolder = "フォルダを選択(&O)...";
const char* const kChooseFiles = "ファイルを選択(&I)...";
const char* const kChooseFilesTitle = "読み込むファイル";
const char* const kLoadFolderTitle = "読み込むフォルダ";
const char* const kLoadPreviewLabel = "各ファイルの扱い:";
const char* const kNewRowsMode = "ファイルごとに新しい行を追加(&N)";
const char* const kReplaceMode = "名前が同じ行の内容を置き換え(&R)";
const char* const kMatchLabel = "名前を比べる列(&M):";
const char* const kWithoutExtension = "拡張子を除いた名前で比べる(&E)";
const char* const kLoadButton = "読み込み(&L)";
const char* const kNoFiles = "読み込むファイルがありません。フォルダかファイルを選んでください。";
const char* const kNoMatchColumn = "名前を比べる列を選んでください。";
// %1 is the files the plan will load and %2 those it leaves out, both counted by
// LoadFilesDialog::Refresh.
const char* const kFilesToLoad = "%1 個のファイルを読み込みます。読み込まないもの: %2 個。";
const char* const kRequiredStillEmpty =
    "新しい行の必須の列 %1 は空のままです。DBに保存する前に入力してください。";
const char* const kPlanNewRow = "%1 → 新しい行";
const char* const kPlanReplace = "%1 → %2 行目を置き換え";
const char* const kPlanLeftOut = "%1: 読み込みません (%2)";
const char* const kIsFolder = "フォルダです";
const char* const kNotReadable = "読み取れません";
const char* const kMissing = "見つかりません";
const char* const kNoMatch = "名前が同じ行がありません";
const char* const kSeveralMatch = "名前が同じ行が %1 行あります";
const char* const kRowTaken = "同じ行に入るファイルが先にあります";
const char* const kLoadingCaption = "ファイルを読み込んでいます";
const char* const kLoadedSummary =
    "%1 個のファイルを読み込みました (%2)。「DBに保存」でデータベースに書き込まれます。";
const char* const kLeftOutSummary = "読み込まなかったもの: %1 個";
const char* const kLoadCancelledSummary =
    "読み込みは途中で中止されました。読み込んだ分は保存されていない変更に残っています。";

// The field indexes of the BLOB and memo columns.
std::vector<int> BlobFields(const TDataSet& dataSet) {
    // Indexes come in the data set's field order, which is the order BuildFrame lists them in the
    // column box.
    std::vector<int> fields;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        if (dataSet.Fields()[i]->IsBlob()) fields.push_back(i);
    }
    return fields;
}

QString FieldName(const TDataSet& dataSet, int field) {
    // Field names are held as ANSI strings and converted here for the dialogs, the patterns and
    // the messages.
    return AnsiToQString(dataSet.Fields()[field]->FieldName());
}

bool IsMemo(const TDataSet& dataSet, int field) {
    // Memo fields are BLOB fields as well; the cast tells them apart so that ExtensionForContent
    // names them .txt without reading their content.
    return dynamic_cast<const TMemoField*>(dataSet.Fields()[field]) != nullptr;
}

// The parts both dialogs share: a folder with its buttons on the first row, the BLOB column,
// then the rows of each dialog, the preview, a status line, and OK and Cancel.
struct DialogFrame {
    QLineEdit* folder;
    QComboBox* column;
    // The form has no parent until FinishFrame puts it into the dialog's layout, so each dialog
    // calls FinishFrame after adding its own rows.
    QFormLayout* form;
    QListWidget* preview;
    QLabel* status;
    QDialogButtonBox* buttons;
};

// The column box lists only BLOB columns, with their field index as item data, and the one equal
// to `field` is made current. When no item matches, the box keeps its first item; with no BLOB
// columns it stays empty, so Field() gives -1 and Problem() reports that no column is chosen.
DialogFrame BuildFrame(QDialog& dialog, const TDataSet& dataSet, int field,
                       const QString& folderLabel, const std::vector<QPushButton*>& folderButtons,
                       const QString& okText) {
    DialogFrame f{};
    f.folder = new QLineEdit(&dialog);
    f.folder->setObjectName(QStringLiteral("edtFolder"));
    f.column = new QComboBox(&dialog);
    f.column->setObjectName(QStringLiteral("cbxColumn"));
    for (int i : BlobFields(dataSet)) {
        f.column->addItem(FieldName(dataSet, i), i);
        if (i == field) f.column->setCurrentIndex(f.column->count() - 1);
    }
    f.preview = new QListWidget(&dialog);
    f.preview->setObjectName(QStringLiteral("lstPreview"));
    f.status = new QLabel(&dialog);
    f.status->setObjectName(QStringLiteral("lblStatus"));
    f.status->setWordWrap(true);
    f.buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // OK starts enabled; each dialog's Refresh enables it only while its Problem() is empty.
    f.buttons->button(QDialogButtonBox::Ok)->setText(okText);
    f.buttons->button(QDialogButtonBox::Cancel)->setText(Text(kCancelButton));
    QObject::connect(f.buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(f.buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(f.folder, 1);
    for (QPushButton* b : folderButtons) folderRow->addWidget(b);
    f.form = new QFormLayout;
    auto* label = new QLabel(folderLabel, &dialog);
    label->setBuddy(f.folder);  // a row of several controls gets no buddy by itself
    f.form->addRow(label, folderRow);
    f.form->addRow(Text(kColumnLabel), f.column);
    return f;
}

// Lays the frame out once the dialog added its own rows.
void FinishFrame(QDialog& dialog, const DialogFrame& f, const QString& previewLabel, QSize size) {
    // Added last so that the preview sits under every row the dialog added between BuildFrame and
    // this call.
    f.form->addRow(previewLabel, f.preview);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(f.form);
    layout->addWidget(f.status);
    layout->addWidget(f.buttons);
    dialog.resize(size);
}

// Asks for a folder; empty when the user cancelled.
QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancel and an empty selection both give an empty string, which callers take as keeping the
    // current folder.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

// Where a name would be made; the single place that decides a row's file name before the folder
// has its say (an existing file, a name taken by an earlier row).
struct PlannedName {
    QString name;   // safe, with an extension; empty when none could be made
    // True when the BLOB cell itself is NULL: the row is then skipped rather than failed, and no
    // name is planned.
    bool null = false;
};

// Expands the pattern for the row, passes it through SafeFileName and, when the result has no
// extension, appends one chosen from the content and cuts the whole to kMaxNameBytes. A pattern
// "{TITLE}" with TITLE "photo" over PNG content gives "photo.png", while a TITLE of "report.pdf"
// keeps its own extension. NULL values in the pattern's columns add nothing, so the name can come
// out empty.
PlannedName PlanName(const TDataSet& dataSet, const NamePattern& pattern, int row, int field) {
    PlannedName planned;
    if (dataSet.IsNull(row, field)) {
        planned.null = true;
        return planned;
    }
    planned.name = SafeFileName(pattern.Expand(row));
    // An empty name stays empty so that callers report it as a name that could not be made.
    if (!planned.name.isEmpty() && ExtensionOf(planned.name).isEmpty()) {
        planned.name = CutToBytes(
            planned.name + QLatin1Char('.') + ExtensionForContent(dataSet, row, field),
            kMaxNameBytes);
    }
    return planned;
}

}  // namespace

// Captions for the commands that open the two runs.
QString SaveRowsCaption() { return Text(kSaveRowsCaption); }
QString LoadFilesCaption() { return Text(kLoadFilesCaption); }

// ---------------------------------------------------------------------------------------------
// Names

NamePattern::NamePattern(const TDataSet& dataSet, const QString& pattern) : dataSet_(dataSet) {
    // Splits the pattern into literal text, "{#}" row numbers and "{column}" fields:
    // "{ID}_{#}.dat" becomes the field ID, "_", the row number and ".dat". A "{" without a later
    // "}", and anything after the last brace, stay literal. The first unknown or BLOB column sets
    // error_ and stops parsing with pieces_ partial, so callers check Error() before Expand.
    if (pattern.trimmed().isEmpty()) {
        error_ = Text(kEmptyPattern);
        return;
    }
    qsizetype at = 0;
    while (at < pattern.size()) {
        const qsizetype open = pattern.indexOf(QLatin1Char('{'), at);
        // The close brace is searched from the open one, so in "{a{b}" the column name read is
        // "a{b".
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(QLatin1Char('}'), open);
        if (open < 0 || close < 0) {
            pieces_.push_back({pattern.mid(at), kText});
            break;
        }
        if (open > at) pieces_.push_back({pattern.mid(at, open - at), kText});
        const QString name = pattern.mid(open + 1, close - open - 1);
        if (name == QLatin1String("#")) {
            pieces_.push_back({{}, kRowNumber});
        } else {
            const std::string ansi = QStringToAnsi(name);
            // The name as written first, then letter case aside, as the table's columns are found.
            int field = -1;
            for (int i = 0; i < dataSet.FieldCount() && field < 0; ++i) {
                if (dataSet.Fields()[i]->FieldName() == ansi) field = i;
            }
            if (field < 0) {
                if (const TField* f = dataSet.FindField(ansi)) field = f->Index();
            }
            if (field < 0) {
                error_ = Text(kUnknownColumn).arg(name);
                return;
            }
            // A BLOB column gives no display text for a name, so it is refused here rather than at
            // expansion.
            if (dataSet.Fields()[field]->IsBlob()) {
                error_ = Text(kBlobInPattern).arg(name);
                return;
            }
            pieces_.push_back({{}, field});
        }
        at = close + 1;
    }
}

// Joins the pieces for record index `row`; "{#}" gives row + 1, the 1-based number the dialogs and
// messages show, and a NULL field adds nothing at all.
QString NamePattern::Expand(int row) const {
    QString name;
    for (const Piece& p : pieces_) {
        if (p.field == kText) {
            name += p.text;
        } else if (p.field == kRowNumber) {
            name += QString::number(row + 1);
        } else if (!dataSet_.IsNull(row, p.field)) {
            // The field's display text, not its raw value, goes into the name.
            name += AnsiToQString(dataSet_.DisplayText(row, p.field));
        }
    }
    return name;
}

// Guesses the string column that holds file names from up to the first 20 loaded records. A column
// wins when more than half of its non-NULL sampled values end in a dot and 1 to 10 letters or
// digits: 3 of 5 values like "a.png" give 3 * 2 > 5 and choose it, while 2 of 4 do not. The first
// winning column in field order is returned, -1 when none; DefaultPattern, the load dialog's match
// column and the names in new loaded rows depend on it.
int FileNameField(const TDataSet& dataSet) {
    static const QRegularExpression withExtension(QStringLiteral("\\.[A-Za-z0-9]{1,10}$"));
    const int sample = std::min(dataSet.RecordCount(), 20);
    for (int f = 0; f < dataSet.FieldCount(); ++f) {
        const TField* field = dataSet.Fields()[f];
        if (field->IsBlob() || field->DataType() != ftString) continue;
        int values = 0;
        int named = 0;
        for (int row = 0; row < sample; ++row) {
            if (dataSet.IsNull(row, f)) continue;
            ++values;
            if (withExtension.match(AnsiToQString(dataSet.DisplayText(row, f))).hasMatch()) ++named;
        }
        // Without rows to look at, the column's name has to say it.
        const QString upper = FieldName(dataSet, f).toUpper();
        const bool namedSo = upper.contains(QLatin1String("FILE")) || upper.contains(QLatin1String("NAME"));
        // With no non-NULL sample values the column name decides, and it must contain FILE in
        // upper case; a column named only NAME does not qualify.
        if (values > 0 ? named * 2 > values : namedSo && upper.contains(QLatin1String("FILE")))
            return f;
    }
    return -1;
}

// Prefers the file-name column alone, whose values already carry an extension; else the table
// name, "_" and the first non-BLOB column, as "ITEMS_{ID}" for a table ITEMS; else the table name
// with the row number.
QString DefaultPattern(const TDataSet& dataSet, const QString& table) {
    const int named = FileNameField(dataSet);
    if (named >= 0) return QLatin1Char('{') + FieldName(dataSet, named) + QLatin1Char('}');
    for (int f = 0; f < dataSet.FieldCount(); ++f) {
        if (!dataSet.Fields()[f]->IsBlob())
            return table + QLatin1Char('_') + QLatin1Char('{') + FieldName(dataSet, f) + QLatin1Char('}');
    }
    return table + QStringLiteral("_{#}");
}

// Picks the extension PlanName appends: memo fields give "txt" without reading, a cell whose
// content cannot be opened gives "bin", and otherwise the kind is detected from at most the first
// 4096 bytes.
QString ExtensionForContent(const TDataSet& dataSet, int row, int field) {
    if (IsMemo(dataSet, field)) return QStringLiteral("txt");
    auto source = viewer::OpenCellContent(dataSet, row, field);
    if (!source) return QStringLiteral("bin");
    const std::size_t sample = 4096;
    const std::string head = viewer::ReadWindow(*source, 0, sample);
    // The second argument tells DetectKind whether those bytes are the whole content, which a head
    // alone cannot show.
    switch (viewer::DetectKind(head, source->Size() <= static_cast<std::int64_t>(sample))) {
        case viewer::ContentKind::Png:
            return QStringLiteral("png");
        case viewer::ContentKind::Jpeg:
            return QStringLiteral("jpg");
        case viewer::ContentKind::Gif:
            return QStringLiteral("gif");
        case viewer::ContentKind::Bmp:
            return QStringLiteral("bmp");
        case viewer::ContentKind::WebP:
            return QStringLiteral("webp");
        case viewer::ContentKind::Pdf:
            return QStringLiteral("pdf");
        case viewer::ContentKind::Zip:
            return QStringLiteral("zip");
        case viewer::ContentKind::Text:
            return QStringLiteral("txt");
        default:
            // An Office document's own kind (.docx or .xlsx, .doc or .xls) is not told by its
            // first bytes: a wrong guess would open it in the wrong program.
            return QStringLiteral("bin");
    }
}

// ---------------------------------------------------------------------------------------------
// The save dialog

SaveToFolderDialog::SaveToFolderDialog(QWidget* parent, const TDataSet& dataSet,
                                       const QString& table, std::vector<data::RowHandle> firstRows,
                                       std::size_t rowCount, int field,
                                       bool throughEnd, std::optional<std::int64_t> total)
    : QDialog(parent),
      dataSet_(dataSet),
      firstRows_(std::move(firstRows)),
      rowCount_(rowCount),
      throughEnd_(throughEnd),
      total_(total) {
    // Builds the shared frame with one Browse button, adds the pattern row and its hint, and wires
    // every edit to Refresh. firstRows_ holds only the previewed rows' handles, while rowCount_ is
    // the size of the whole choice for the status text.
    setObjectName(QStringLiteral("SaveToFolderDialog"));
    setWindowTitle(Text(kSaveDialogTitle));
    auto* browse = new QPushButton(Text(kBrowseCaption), this);
    browse->setObjectName(QStringLiteral("btnBrowse"));
    const DialogFrame frame =
        BuildFrame(*this, dataSet, field, Text(kFolderLabel), {browse}, Text(kSaveButton));
    folder_ = frame.folder;
    column_ = frame.column;
    preview_ = frame.preview;
    status_ = frame.status;
    buttons_ = frame.buttons;
    // The pattern starts from DefaultPattern, so a table with a file-name column saves under those
    // names.
    pattern_ = new QLineEdit(DefaultPattern(dataSet, table), this);
    pattern_->setObjectName(QStringLiteral("edtPattern"));
    frame.form->addRow(Text(kPatternLabel), pattern_);
    frame.form->addRow(QString(), new QLabel(Text(kPatternHint), this));
    FinishFrame(*this, frame, Text(kPreviewLabel), QSize(520, 380));

    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(folder_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(pattern_, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(column_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    // Run once so that the preview, status and OK button match the starting values before the
    // dialog is shown.
    Refresh();
}

QString SaveToFolderDialog::Folder() const { return folder_->text().trimmed(); }
// -1 when the column box is empty, that is when the table has no BLOB column.
int SaveToFolderDialog::Field() const { return column_->currentData().isValid() ? column_->currentData().toInt() : -1; }
QString SaveToFolderDialog::Pattern() const { return pattern_->text(); }

// Returns the first problem in this order: no column, a pattern error, an empty folder, a folder
// that is not a directory; empty when the save may start. SaveRowsToFolder calls it again after
// the dialog closes and throws on a non-empty result.
QString SaveToFolderDialog::Problem() const {
    if (Field() < 0) return Text(kNoBlobColumn);
    const NamePattern pattern(dataSet_, Pattern());
    if (!pattern.Error().isEmpty()) return pattern.Error();
    if (Folder().isEmpty()) return Text(kNoFolder);
    if (!QFileInfo(Folder()).isDir()) return Text(kNotAFolder).arg(Folder());
    return {};
}

void SaveToFolderDialog::Browse() {
    // Browsing starts from the folder typed so far; setting the text fires textChanged and so
    // Refresh.
    if (const QString chosen = ChooseFolder(this, Text(kChooseFolderTitle), Folder()); !chosen.isEmpty())
        folder_->setText(chosen);
}

// Rebuilds the preview from the held row handles and sets the status and the OK button from
// Problem(). The preview is built whenever the pattern parses and a column is chosen, even while
// the folder is not yet valid.
void SaveToFolderDialog::Refresh() {
    preview_->clear();
    const QString problem = Problem();
    const NamePattern pattern(dataSet_, Pattern());
    if (pattern.Error().isEmpty() && Field() >= 0) {
        // A fresh UniqueNames per refresh, so previewed rows with equal names show the names the
        // run gives them after earlier rows took theirs.
        UniqueNames names;
        int shown = 0;
        for (const data::RowHandle& handle : firstRows_) {
            const int row = handle.Record();
            // Checked before the gone-row test so that the list stops at kPreviewNames shown
            // lines, not handles.
            if (shown == kPreviewNames) break;
            // A negative record means the handle's row is no longer in the data set; it is passed
            // over without using up a preview line.
            if (row < 0) continue;
            const PlannedName planned = PlanName(dataSet_, pattern, row, Field());
            QString line;
            if (planned.null) {
                line = Text(kPreviewNull);
            } else if (planned.name.isEmpty()) {
                line = Text(kPreviewNoName);
            } else {
                line = names.Take(planned.name);
            }
            preview_->addItem(QStringLiteral("%1: %2").arg(row + 1).arg(line));
            ++shown;
        }
    }
    status_->setText(problem.isEmpty() ? RowsText() : problem);
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

QString SaveToFolderDialog::RowsText() const {
    // A counted total is shown instead of the loaded count when the save runs through to the end.
    if (throughEnd_ && total_) return Text(kRowsToSave).arg(*total_);
    // More rows are still to come when the data set can fetch more or still holds a gap anywhere
    // from record 0 on.
    const bool moreToRead = dataSet_.CanFetchMore() || dataSet_.NextGap(0) >= 0;
    if (throughEnd_ && moreToRead) return Text(kRowsToSaveThroughEnd).arg(rowCount_);
    return Text(kRowsToSave).arg(rowCount_);
}

// ---------------------------------------------------------------------------------------------
// The progress of a run

namespace {

// Milliseconds between event-loop visits when a report is not forced; SetProgressInterval changes
// it for later reports.
int gProgressIntervalMs = 50;

// One progress for a whole run: files and bytes done of the total, the file at hand, Cancel.
class RunProgress {
public:
    // One progress dialog for a save or a load; its owner updates the public counters and calls
    // Report after each step, and a cancel, once seen, stays set. The dialog shows at once, is
    // window-modal and, with autoClose and autoReset off, stays open at full value; its range is
    // per mille, 0 to 1000.
    RunProgress(QWidget* parent, QString caption) : caption_(std::move(caption)) {
        dialog_ = std::make_unique<QProgressDialog>(parent);
        dialog_->setObjectName(QStringLiteral("BulkProgress"));
        dialog_->setWindowTitle(Application().Title());
        dialog_->setCancelButtonText(Text(kCancelButton));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setRange(0, 1000);
        sinceEvents_.start();
    }
    // Parent for questions asked during the run, so they come up over the progress dialog rather
    // than behind it.
    QWidget* Dialog() const { return dialog_.get(); }

    int filesDone = 0;
    int filesTotal = 0;  // of the rows read so far
    // True while rows may still be fetched; the total then shows a trailing "+".
    bool moreToCome = false;
    // The files of the whole run, when its rows were counted before it started.
    std::optional<std::int64_t> countedTotal;
    // Advanced as chunks are written, and set back by the load when a file fails.
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;

    // Shows the counts; `now` forces a visit of the event loop, else a run of many small files
    // asks it at most every 50 ms, so that the progress stays current and Cancel answers without
    // a repaint per chunk. True when the user cancelled.
    bool Report(const QString& file, bool now) {
        // Once cancelled, Report returns at once without touching the dialog again.
        if (cancelled_) return true;
        if (!now && sinceEvents_.elapsed() < gProgressIntervalMs) return false;
        // The counted rows are the total until the run finds more of them (rows added meanwhile).
        const bool counted = countedTotal && *countedTotal >= filesTotal;
        const std::int64_t files = counted ? *countedTotal : filesTotal;
        // For example 120 files read, with more to come and no counted total, shows "120+".
        const QString total =
            QString::number(files) + (moreToCome && !counted ? QStringLiteral("+") : QString());
        dialog_->setLabelText(Text(kProgressText)
                                  .arg(caption_, QString::number(filesDone), total,
                                       ByteSizeText(bytesDone), ByteSizeText(bytesTotal), file));
        // The bytes tell the progress once every row's size is known; until then the files do.
        const std::int64_t of = std::max<std::int64_t>(bytesTotal, 1);
        // Every size is known when no rows are left to come and the shown total is the count
        // actually read; a counted total of 500 with 100 rows read gives files 500 against
        // filesTotal 100, so the files measure the progress.
        const bool allSizes = !moreToCome && files == filesTotal;
        const std::int64_t filesOf = std::max<std::int64_t>(files, 1);
        // For example 500,000 of 2,000,000 bytes gives 250, and so do 3 of 12 files; the maximum
        // with 1 keeps a zero total from dividing by zero, and the minimums keep the value at or
        // below 1000.
        const std::int64_t permille =
            bytesTotal > 0 && allSizes
                ? std::min(bytesDone, of) * 1000 / of
                : std::min<std::int64_t>(filesDone, filesOf) * 1000 / filesOf;
        dialog_->setValue(static_cast<int>(permille));
        // The event-loop visit repaints and lets a click on Cancel reach the dialog, which
        // wasCanceled then reports.
        QApplication::processEvents();
        sinceEvents_.restart();
        cancelled_ = dialog_->wasCanceled();
        return cancelled_;
    }
    bool Cancelled() const noexcept { return cancelled_; }
    // Marks the run cancelled without the dialog; every later Report then returns true.
    void Cancel() noexcept { cancelled_ = true; }

private:
    QString caption_;
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer sinceEvents_;
    bool cancelled_ = false;
};

}  // namespace

// A value of 0 makes every Report visit the event loop, since the elapsed time is never below 0.
void SetProgressInterval(int milliseconds) { gProgressIntervalMs = milliseconds; }

// ---------------------------------------------------------------------------------------------
// The save run

namespace {

// What to do with a file that is there already, asked once per run.
enum class Existing { Ask, Overwrite, Skip, Rename };

// Rows whose contents a folder save opens in one go, and the bytes of each it holds until the
// file is written: a few MiB at most.
constexpr std::size_t kReadTogether = 32;
// 256 << 10 is 262,144 bytes, 256 KiB; across the 32 rows of a batch that comes to 8 MiB.
constexpr std::int64_t kReadTogetherWindow = std::int64_t{256} << 10;

// One save into one folder: Run walks the rows in batches and calls SaveRow for each, which plans
// the name, settles an existing file and calls WriteFile; ShowSummary then reports the counts and
// lists gathered along the way. names_ and existing_ hold for the whole run, so each name goes to
// one row only and the existing-file question is asked once.
class FolderSave {
public:
    // The pattern is parsed again from the dialog's text, which callers check with Problem()
    // first. A folder that cannot be opened throws before any file is written, with the folder and
    // the system's reason in the message.
    FolderSave(QWidget* parent, TDataSet& dataSet, QString folder, int field, QString pattern)
        : parent_(parent),
          dataSet_(dataSet),
          folder_(std::move(folder)),
          field_(field),
          pattern_(dataSet, pattern) {
        // Every file goes in through the folder held open: a name is never a path, so nothing
        // lands outside the folder, and a link inside it is replaced, not followed.
        if (const int err = dir_.Open(folder_.toStdString()))
            throw EFCreateError(QStringToAnsi(
                Text(kFolderOpenFailed).arg(folder_, QString::fromStdString(data::FileErrorReason(err)))));
    }
    // Not copyable: it holds the open folder and a reference to the data set.
    FolderSave(const FolderSave&) = delete;
    FolderSave& operator=(const FolderSave&) = delete;

    // `total`: the rows of the whole run when they were counted.
    void Run(std::vector<int> rows, bool throughEnd, std::optional<std::int64_t> total);
    void ShowSummary();

private:
    // `read`: the cell's content when it was opened ahead.
    bool SaveRow(int row, std::unique_ptr<viewer::ContentSource> read);
    // Asks the open folder, not a path, whether a file of that name is there.
    bool Exists(const QString& name) const;
    QString FreeName(const QString& name);
    // Writes the cell into a hidden file in the folder and puts it in place as `name`; false and
    // a reason when it failed (nothing is left behind).
    bool WriteFile(int row, std::unique_ptr<viewer::ContentSource> read, const QString& name, bool replace,
                   QString& reason);
    void Report(const QString& name, bool now);
    Existing AskExisting(const QString& name);

    QWidget* parent_;
    TDataSet& dataSet_;
    QString folder_;
    int field_;
    NamePattern pattern_;
    TargetFolder dir_;
    // Names given to earlier rows of this run, so two rows never write to the same file name.
    UniqueNames names_;
    // Ask until the first existing file is met; the user's answer then stands for the rest of the
    // run, and Ask coming back from AskExisting means the run was stopped.
    Existing existing_ = Existing::Ask;

    std::unique_ptr<RunProgress> progress_;
    // cancelled_ is set by the user's Cancel or Stop, stopped_ by the first write that failed;
    // either ends Run after the current row.
    bool cancelled_ = false;
    bool stopped_ = false;

    // Files written and their bytes, for the summary; skipped and failed rows keep one message
    // line each.
    int saved_ = 0;
    std::int64_t savedBytes_ = 0;
    QStringList skipped_;
    QStringList failed_;
};

// Sets the progress totals from the chosen rows, then takes rows in batches of kReadTogether until
// none are left, the user cancels or a write fails. Through to the end, the chosen rows come first
// and then every record after the last chosen one: chosen rows {3, 7} run as 3, 7, 8, 9 and on,
// and no chosen rows start from record 0.
void FolderSave::Run(std::vector<int> rows, bool throughEnd, std::optional<std::int64_t> total) {
    progress_ = std::make_unique<RunProgress>(parent_, Text(kSavingCaption));
    RunProgress& p = *progress_;
    // Only a run through to the end uses a counted total; a run of chosen rows counts them itself.
    if (throughEnd) p.countedTotal = total;
    p.filesTotal = static_cast<int>(rows.size());
    // Sizes come from BlobSize before any content is read, so the byte total is known from the
    // start.
    for (int row : rows) p.bytesTotal += dataSet_.BlobSize(row, field_);
    p.moreToCome = throughEnd && dataSet_.CanFetchMore();
    // Forced, so the dialog shows the totals before the first batch is read.
    Report(QString(), true);

    std::size_t next = 0;
    // `row` is the last row handed out; it starts at the first chosen row, or at -1 so that the
    // first ++row reaches record 0.
    int row = rows.empty() ? -1 : rows.front();
    // The next rows of the run, up to `count`: the chosen ones, then those after them, which come
    // from the database as the run reaches them.
    auto nextRows = [&](std::size_t count) {
        std::vector<int> batch;
        while (batch.size() < count) {
            const bool chosen = next < rows.size();
            if (chosen) {
                row = rows[next++];
            } else if (throughEnd) {
                ++row;
                // Past the loaded records, up to 100 more are fetched; when none can be fetched
                // the run has reached its last row.
                if (row >= dataSet_.RecordCount() &&
                    (!dataSet_.CanFetchMore() || dataSet_.FetchMore(100) == 0)) {
                    p.moreToCome = false;  // the last row is read: the total is what it is
                    break;
                }
                if (row >= dataSet_.RecordCount()) break;
                // Each row reached past the chosen ones joins the totals only now, one at a time.
                ++p.filesTotal;
                p.bytesTotal += dataSet_.BlobSize(row, field_);
                p.moreToCome = dataSet_.CanFetchMore();
            } else {
                break;
            }
            if (dataSet_.IsGap(row)) {
                // Rows that a find passed over are read now; all of them are in the run, each in
                // its place, and the chosen rows after them move down.
                int end = row;
                while (dataSet_.IsGap(end)) end += dataSet_.ReadGap(end, 4096);
                // ReadGap returns how many records it read at `end`, and reading goes on while
                // that place is still a gap; `read` is the count of records that now fill the
                // gap's place.
                const int read = end - row;
                if (chosen) {
                    // For example a gap at chosen row 5 that reads 3 records: later chosen rows
                    // move down by 2 (9 becomes 11), rows 6 and 7 are inserted to come next, and
                    // filesTotal grows by 2.
                    for (std::size_t k = next; k < rows.size(); ++k) rows[k] += read - 1;
                    std::vector<int> between(static_cast<std::size_t>(std::max(read - 1, 0)));
                    std::iota(between.begin(), between.end(), row + 1);
                    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(next), between.begin(), between.end());
                    p.filesTotal += read - 1;
                    for (int r = row; r < end; ++r) p.bytesTotal += dataSet_.BlobSize(r, field_);
                } else {
                    // A gap reached past the chosen rows was already counted by the ++filesTotal
                    // above; with no records in it, that count is taken back.
                    p.filesTotal -= read == 0 ? 1 : 0;
                    if (read > 0) p.bytesTotal += dataSet_.BlobSize(row, field_);
                }
                if (read == 0) {
                    // With no records in the gap nothing is saved for it: a chosen row is dropped,
                    // the later chosen rows having moved back by one above, and past the chosen
                    // rows stepping back makes the next ++row reach the record that now sits
                    // there.
                    if (!chosen) --row;  // the record now there is the next one
                    continue;
                }
            }
            batch.push_back(row);
        }
        return batch;
    };
    while (!cancelled_ && !stopped_) {
        const std::vector<int> batch = nextRows(kReadTogether);
        if (batch.empty()) break;
        // A trip to the database for each value would cost more than writing a small file.
        std::vector<std::unique_ptr<viewer::ContentSource>> read =
            viewer::OpenDatabaseContents(dataSet_, batch, field_, kReadTogetherWindow);
        // A null entry in `read` is allowed: WriteFile then opens the cell itself.
        for (std::size_t k = 0; k < batch.size() && !cancelled_ && !stopped_; ++k) {
            SaveRow(batch[k], std::move(read[k]));
            // filesDone counts every row handled, skipped and failed ones included.
            ++p.filesDone;
            Report(QString(), false);
        }
    }
    // The final count, against the true total.
    if (!cancelled_ && !stopped_) Report(QString(), true);
    // Closing the progress dialog here lets the summary box come up over the parent.
    progress_.reset();
}

void FolderSave::Report(const QString& name, bool now) {
    // Outside Run, with no progress, reports are dropped.
    if (progress_ != nullptr && progress_->Report(name, now)) cancelled_ = true;
}

bool FolderSave::Exists(const QString& name) const { return dir_.Exists(name.toStdString()); }

// Tries NumberedName(name, n) for n = 2, 3 and on, and returns the first that neither an earlier
// row of this run took nor the folder holds, reserving it for this run.
QString FolderSave::FreeName(const QString& name) {
    for (int n = 2;; ++n) {
        const QString numbered = NumberedName(name, n);
        if (!names_.Taken(numbered) && !Exists(numbered)) {
            names_.Reserve(numbered);
            return numbered;
        }
    }
}

// The box belongs to the progress dialog while a run shows one. Overwrite, Skip and Rename map to
// their Existing values, with Rename the default; Stop or closing the box sets cancelled_ and
// returns Ask.
Existing FolderSave::AskExisting(const QString& name) {
    QMessageBox box(QMessageBox::Question, Application().Title(), Text(kExistsQuestion).arg(name),
                    QMessageBox::YesToAll | QMessageBox::NoToAll | QMessageBox::SaveAll |
                        QMessageBox::Cancel,
                    progress_ ? progress_->Dialog() : parent_);
    box.setObjectName(QStringLiteral("ExistingFileQuestion"));
    box.button(QMessageBox::YesToAll)->setText(Text(kOverwrite));
    box.button(QMessageBox::NoToAll)->setText(Text(kSkip));
    box.button(QMessageBox::SaveAll)->setText(Text(kSaveAsOther));
    box.button(QMessageBox::Cancel)->setText(Text(kStop));
    box.setDefaultButton(QMessageBox::SaveAll);
    switch (ExecModal(box)) {
        case QMessageBox::YesToAll:
            return Existing::Overwrite;
        case QMessageBox::NoToAll:
            return Existing::Skip;
        case QMessageBox::SaveAll:
            return Existing::Rename;
        default:
            cancelled_ = true;
            return Existing::Ask;
    }
}

// Saves one row and returns true only when its file was written. A NULL cell is skipped and a name
// that comes out empty fails, and in both cases the run goes on; only a failing write sets
// stopped_ and ends the run.
bool FolderSave::SaveRow(int row, std::unique_ptr<viewer::ContentSource> read) {
    const PlannedName planned = PlanName(dataSet_, pattern_, row, field_);
    if (planned.null) {
        skipped_ << Text(kSkippedNull).arg(row + 1);
        return false;
    }
    if (planned.name.isEmpty()) {
        failed_ << Text(kFailedName).arg(row + 1);
        return false;
    }
    // The run's own names come first, so equal names from two rows are told apart before the
    // folder is consulted.
    QString name = names_.Take(planned.name);
    bool replace = false;
    if (Exists(name)) {
        // The question comes only with the first existing file; its answer is kept in existing_.
        if (existing_ == Existing::Ask) existing_ = AskExisting(name);
        switch (existing_) {
            case Existing::Ask:  // stopped
                return false;
            case Existing::Skip:
                skipped_ << Text(kSkippedExists).arg(name);
                return false;
            case Existing::Overwrite:
                replace = true;
                break;
            case Existing::Rename:
                // Numbers go onto the planned name, and FreeName passes over any already given in
                // this run or present in the folder.
                name = FreeName(planned.name);
                break;
        }
    }
    QString reason;
    if (WriteFile(row, std::move(read), name, replace, reason)) {
        ++saved_;
        return true;
    }
    // A write broken off by Cancel is not a failure and adds no failure line.
    if (!cancelled_) {
        failed_ << Text(kFailedRow).arg(row + 1).arg(name, reason);
        stopped_ = true;
    }
    return false;
}

// Writes into a new part file in the open folder chunk by chunk, then finishes the part and places
// it under `name`, replacing an existing file only when `replace` is set. Any step that fails
// discards the part, and the reason comes from the failing call or exception. It moves progress_
// forward per chunk, so it is only called while Run holds a progress.
bool FolderSave::WriteFile(int row, std::unique_ptr<viewer::ContentSource> read, const QString& name, bool replace,
                           QString& reason) {
    auto failWith = [&](int err) {
        reason = QString::fromStdString(data::FileErrorReason(err));
        return false;
    };
    TargetFolder::Part part;
    if (const int err = dir_.Create(part)) return failWith(err);
    try {
        // Content opened ahead for the batch is used when there is any; otherwise the cell is
        // opened here.
        auto source = read ? std::move(read) : viewer::OpenCellContent(dataSet_, row, field_);
        std::string chunk(data::BlobContent::kChunkSize, '\0');
        std::int64_t at = 0;
        while (source) {
            const std::size_t n = source->Read(at, chunk.data(), chunk.size());
            // A read of 0 bytes ends the content.
            if (n == 0) break;
            if (const int err = data::native::Write(part.file, chunk.data(), n)) {
                dir_.Discard(part);
                return failWith(err);
            }
            at += static_cast<std::int64_t>(n);
            progress_->bytesDone += static_cast<std::int64_t>(n);
            Report(name, false);
            // A cancel during a long file discards the partly written part at once rather than
            // finishing it.
            if (cancelled_) {
                dir_.Discard(part);
                return false;
            }
        }
        if (const int err = dir_.Finish(part)) {
            dir_.Discard(part);
            return failWith(err);
        }
        if (const int err = dir_.Place(part, name.toStdString(), replace)) {
            dir_.Discard(part);
            return failWith(err);
        }
        // Only bytes of files put in place count in the summary.
        savedBytes_ += static_cast<std::int64_t>(at);
        return true;
    } catch (const std::exception& e) {
        dir_.Discard(part);
        reason = AnsiToQString(e.what());
        return false;
    }
}

// Shows the counts, the cancel or stop note and up to five failure lines in the box, with the full
// failure and skip lists in the details. The Open button opens the folder through
// QDesktopServices.
void FolderSave::ShowSummary() {
    QStringList lines;
    lines << Text(kSavedSummary).arg(saved_).arg(folder_, ByteSizeText(savedBytes_));
    if (!skipped_.isEmpty()) lines << Text(kSkippedSummary).arg(skipped_.size());
    if (!failed_.isEmpty()) lines << Text(kFailedSummary).arg(failed_.size());
    if (cancelled_) lines << Text(kCancelledSummary);
    if (stopped_) lines << Text(kStoppedSummary);
    QStringList details = failed_;
    details << skipped_;
    // Failures say their reason in the box itself; the long lists go to the details.
    for (int i = 0; i < std::min<qsizetype>(failed_.size(), 5); ++i) lines << failed_[i];

    // stopped_ is only set together with a failure line, so failures and cancel cover every
    // warning case.
    const bool trouble = !failed_.isEmpty() || cancelled_;
    QMessageBox box(trouble ? QMessageBox::Warning : QMessageBox::Information, Application().Title(),
                    WrappableText(lines.join(QLatin1Char('\n'))), QMessageBox::Ok | QMessageBox::Open,
                    parent_);
    box.setObjectName(QStringLiteral("BulkSummary"));
    box.button(QMessageBox::Open)->setText(Text(kOpenFolder));
    if (!details.isEmpty()) box.setDetailedText(details.join(QLatin1Char('\n')));
    if (ExecModal(box) == QMessageBox::Open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder_));
}

}  // namespace

// Saves the BLOB column `field` of the given record indexes or, with throughEnd, of those rows and
// every row after the last of them. Nothing happens when the dialog is cancelled; an invalid
// choice after it closes throws EInvalidOperation, and a folder that cannot be opened throws from
// FolderSave.
void SaveRowsToFolder(QWidget* parent, TDataSet& dataSet, const QString& table,
                      std::vector<int> rows, bool throughEnd, int field,
                      std::optional<std::int64_t> total) {
    if (!throughEnd) total.reset();
    // While the dialog is open the grid may read rows (a gap that shows), which moves the records:
    // the chosen rows are held by their handles, and every record is chosen when all were.
    const bool all = static_cast<int>(rows.size()) == dataSet.RecordCount();
    // When every record is chosen, with 10,000 records say, only the first kPreviewNames handles
    // are kept; the run later takes every record loaded by then.
    std::vector<data::RowHandle> chosen;
    for (std::size_t k = 0; k < rows.size() && (!all || k < SaveToFolderDialog::kPreviewNames); ++k)
        chosen.push_back(dataSet.Handle(rows[k]));
    // The dialog gets only the previewed handles, while its status counts all of rows.
    const auto previewed = static_cast<std::ptrdiff_t>(std::min<std::size_t>(chosen.size(), SaveToFolderDialog::kPreviewNames));
    SaveToFolderDialog dialog(parent, dataSet, table, {chosen.begin(), chosen.begin() + previewed}, rows.size(),
                              field, throughEnd, total);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    if (const QString problem = dialog.Problem(); !problem.isEmpty())
        throw EInvalidOperation(QStringToAnsi(problem));
    // Built before the hold, so a folder that cannot be opened throws before any row is read for
    // the run.
    FolderSave run(parent, dataSet, dialog.Folder(), dialog.Field(), dialog.Pattern());
    {
        // From here on the run alone reads rows, until it is over.
        const TDataSet::ReadingHold held(dataSet);
        rows.clear();
        if (all) {
            // All chosen: record indexes are taken afresh, so records read while the dialog was
            // open are in the run.
            rows.resize(static_cast<std::size_t>(dataSet.RecordCount()));
            std::iota(rows.begin(), rows.end(), 0);
        } else {
            // Handles whose row left the data set are dropped.
            for (const data::RowHandle& handle : chosen)
                if (handle.Record() >= 0) rows.push_back(handle.Record());
        }
        chosen.clear();
        run.Run(std::move(rows), throughEnd, total);
    }
    // Shown after the hold ends, so the grid may read rows again while the box is open.
    run.ShowSummary();
}

// ---------------------------------------------------------------------------------------------
// Loading

QStringList FilesOfFolder(const QString& folder) {
    // Lists every entry of the folder, hidden and system ones included, sorted by name, as full
    // paths; subfolders stay in the list and PlanLoad leaves them out. A folder that cannot be
    // read gives an empty list.
    QStringList files;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) files << dir.filePath(name);
    return files;
}

namespace {

// What a file is known by when it is matched against a row.
QString MatchKey(const QString& name, bool withoutExtension) {
    // Drops the extension and its dot when asked: "photo.png" becomes "photo", while "readme",
    // without an extension, stays as it is.
    if (!withoutExtension) return name;
    const QString ext = ExtensionOf(name);
    return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

}  // namespace

// Decides for each file, in list order, whether it is loaded and into what: an item with an empty
// reason is loaded, into its row in replace mode or into a new row when its row is left unset.
// Files that are not there, folders and unreadable files are left out in either mode. In replace
// mode a file needs exactly one row whose match column shows its key, and each row takes one file,
// the first listed: "a.png" and "a.jpg" matched without extension against a row "a" leave the
// second out.
std::vector<LoadItem> PlanLoad(TDataSet& dataSet, const QStringList& files, LoadMode mode,
                               int matchField, bool withoutExtension) {
    std::multimap<QString, int> rowsByName;
    if (mode == LoadMode::ReplaceByName && matchField >= 0) {
        // This runs on every Refresh in replace mode, so the whole table is fetched while the user
        // is still choosing.
        dataSet.FetchAll();  // a name may be on a row not fetched yet
        for (int row = 0; row < dataSet.RecordCount(); ++row) {
            // NULL names stay out of the index; equal names stay as separate entries, which the
            // several-match count needs.
            if (!dataSet.IsNull(row, matchField))
                rowsByName.emplace(AnsiToQString(dataSet.DisplayText(row, matchField)), row);
        }
    }
    std::vector<LoadItem> plan;
    std::set<int> rowsTaken;
    for (const QString& path : files) {
        LoadItem item;
        item.path = path;
        const QFileInfo info(path);
        item.name = info.fileName();
        // The size feeds the load's byte total.
        item.size = info.size();
        if (!info.exists()) {
            item.reason = Text(kMissing);
        } else if (info.isDir()) {
            item.reason = Text(kIsFolder);
        } else if (!info.isReadable()) {
            item.reason = Text(kNotReadable);
        } else if (mode == LoadMode::ReplaceByName) {
            // A value may name the file with or without its extension.
            auto [first, last] = rowsByName.equal_range(MatchKey(item.name, withoutExtension));
            // Without a match on the name less its extension, the full name is tried, for values
            // that carry the extension.
            if (first == last && withoutExtension) {
                std::tie(first, last) = rowsByName.equal_range(item.name);
            }
            const auto matches = std::distance(first, last);
            if (matches == 0) {
                item.reason = Text(kNoMatch);
            } else if (matches > 1) {
                item.reason = Text(kSeveralMatch).arg(matches);
            } else if (!rowsTaken.insert(first->second).second) {
                item.reason = Text(kRowTaken);
            } else {
                item.row = first->second;
            }
        }
        plan.push_back(item);
    }
    return plan;
}

// Starts from the given files; a single folder stands for its entries and fills the folder box.
// Every control is wired to Refresh, which rebuilds plan_, so Plan() and Problem() follow the
// current choice.
LoadFilesDialog::LoadFilesDialog(QWidget* parent, TDataSet& dataSet, QStringList files, int field)
    : QDialog(parent), dataSet_(dataSet), files_(std::move(files)) {
    setObjectName(QStringLiteral("LoadFilesDialog"));
    setWindowTitle(Text(kLoadDialogTitle));
    auto* chooseFolder = new QPushButton(Text(kChooseFolder), this);
    auto* chooseFiles = new QPushButton(Text(kChooseFiles), this);
    const DialogFrame frame = BuildFrame(*this, dataSet, field, Text(kSourceLabel),
                                         {chooseFolder, chooseFiles}, Text(kLoadButton));
    folder_ = frame.folder;
    column_ = frame.column;
    preview_ = frame.preview;
    status_ = frame.status;
    buttons_ = frame.buttons;
    if (files_.size() == 1 && QFileInfo(files_.front()).isDir()) {
        // The text is set before the textChanged connection exists, so the entries are listed here
        // rather than by that handler.
        folder_->setText(files_.front());
        files_ = FilesOfFolder(files_.front());
    }
    newRows_ = new QRadioButton(Text(kNewRowsMode), this);
    newRows_->setObjectName(QStringLiteral("rdoNewRows"));
    replace_ = new QRadioButton(Text(kReplaceMode), this);
    replace_->setObjectName(QStringLiteral("rdoReplace"));
    newRows_->setChecked(true);
    match_ = new QComboBox(this);
    match_->setObjectName(QStringLiteral("cbxMatch"));
    // The match column defaults to the guessed file-name column.
    const int named = FileNameField(dataSet);
    for (int f = 0; f < dataSet.FieldCount(); ++f) {
        if (dataSet.Fields()[f]->IsBlob()) continue;
        match_->addItem(FieldName(dataSet, f), f);
        if (f == named) match_->setCurrentIndex(match_->count() - 1);
    }
    withoutExt_ = new QCheckBox(Text(kWithoutExtension), this);
    withoutExt_->setObjectName(QStringLiteral("ckbWithoutExtension"));
    frame.form->addRow(QString(), newRows_);
    frame.form->addRow(QString(), replace_);
    frame.form->addRow(Text(kMatchLabel), match_);
    frame.form->addRow(QString(), withoutExt_);
    FinishFrame(*this, frame, Text(kLoadPreviewLabel), QSize(560, 460));

    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        // Setting the folder text fires textChanged, which lists the folder and refreshes.
        const QString chosen = ChooseFolder(this, Text(kLoadFolderTitle), folder_->text());
        if (!chosen.isEmpty()) folder_->setText(chosen);
    });
    connect(chooseFiles, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, Text(kChooseFilesTitle));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (ExecModal(dialog) != QDialog::Accepted) return;
        // Without the blocker, clearing the folder text would run its handler and empty the files
        // just chosen.
        const QSignalBlocker quiet(folder_);
        folder_->clear();
        files_ = dialog.selectedFiles();
        Refresh();
    });
    connect(folder_, &QLineEdit::textChanged, this, [this] {
        const QString folder = folder_->text().trimmed();
        // A typed folder replaces any files chosen one by one; an empty box means no files.
        files_ = folder.isEmpty() ? QStringList() : FilesOfFolder(folder);
        Refresh();
    });
    for (QComboBox* box : {column_, match_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{newRows_, replace_, withoutExt_})
        connect(b, &QAbstractButton::toggled, this, [this] { Refresh(); });
    Refresh();
}

int LoadFilesDialog::Field() const {
    return column_->currentData().isValid() ? column_->currentData().toInt() : -1;
}
LoadMode LoadFilesDialog::Mode() const {
    return replace_->isChecked() ? LoadMode::ReplaceByName : LoadMode::NewRows;
}
int LoadFilesDialog::MatchField() const {
    return match_->currentData().isValid() ? match_->currentData().toInt() : -1;
}
bool LoadFilesDialog::WithoutExtension() const { return withoutExt_->isChecked(); }

// Reads plan_, so it follows the last Refresh; at least one file must be planned to load.
QString LoadFilesDialog::Problem() const {
    if (Field() < 0) return Text(kNoBlobColumn);
    if (Mode() == LoadMode::ReplaceByName && MatchField() < 0) return Text(kNoMatchColumn);
    if (std::none_of(plan_.begin(), plan_.end(), [](const LoadItem& i) { return i.reason.isEmpty(); }))
        return Text(kNoFiles);
    return {};
}

void LoadFilesDialog::Refresh() {
    // The match column and the extension option only matter in replace mode.
    match_->setEnabled(Mode() == LoadMode::ReplaceByName);
    withoutExt_->setEnabled(Mode() == LoadMode::ReplaceByName);
    plan_ = PlanLoad(dataSet_, files_, Mode(), MatchField(), WithoutExtension());
    preview_->clear();
    int loading = 0;
    for (const LoadItem& item : plan_) {
        if (item.reason.isEmpty()) ++loading;
        // At most 200 lines are listed, but every item is still counted.
        if (preview_->count() >= 200) continue;  // the list shows the start of a long run
        if (!item.reason.isEmpty())
            preview_->addItem(Text(kPlanLeftOut).arg(item.name, item.reason));
        else if (item.row >= 0)
            preview_->addItem(Text(kPlanReplace).arg(item.name).arg(item.row + 1));
        else
            preview_->addItem(Text(kPlanNewRow).arg(item.name));
    }
    QStringList lines;
    const QString problem = Problem();
    lines << (problem.isEmpty() ? Text(kFilesToLoad).arg(loading).arg(plan_.size() - loading)
                                : problem);
    // In new-rows mode, required columns other than the BLOB and file-name columns are named,
    // since the load fills only those two.
    if (Mode() == LoadMode::NewRows) {
        // Said before anything is added: what the new rows will lack.
        const int named = FileNameField(dataSet_);
        QStringList empty;
        for (int f = 0; f < dataSet_.FieldCount(); ++f) {
            if (f != Field() && f != named && dataSet_.Fields()[f]->Required())
                empty << FieldName(dataSet_, f);
        }
        if (!empty.isEmpty()) lines << Text(kRequiredStillEmpty).arg(empty.join(QStringLiteral(", ")));
    }
    status_->setText(lines.join(QLatin1Char('\n')));
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

// Loads files into `field` as new rows or over matching rows, leaving them as unsaved changes.
// Nothing is loaded when the dialog is cancelled, and an invalid choice throws EInvalidOperation.
// postRelaxed is called for each filled row, and a file counts as loaded only when it returns. A
// failing file is left out with its reason and its row put back as it was; a cancel ends the loop.
void LoadFilesIntoRows(QWidget* parent, TDataSet& dataSet, const QStringList& files, int field,
                       const std::function<void()>& postRelaxed) {
    // The row being typed into goes into the changes first, as moving off it would; a row that
    // cannot be posted stops the load before anything is added.
    if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Post();
    LoadFilesDialog dialog(parent, dataSet, files, field);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    if (const QString problem = dialog.Problem(); !problem.isEmpty())
        throw EInvalidOperation(QStringToAnsi(problem));
    // From here on the run alone reads rows, so the records of the plan stay where they are.
    const TDataSet::ReadingHold held(dataSet);
    // Planned again: a file may have gone or come since the preview.
    const std::vector<LoadItem> plan = PlanLoad(dataSet, dialog.Plan().empty() ? files : [&] {
        QStringList paths;
        for (const LoadItem& i : dialog.Plan()) paths << i.path;
        return paths;
    }(), dialog.Mode(), dialog.MatchField(), dialog.WithoutExtension());
    const int blob = dialog.Field();
    // Only new rows get the file name written into the file-name column; replaced rows keep
    // theirs.
    const int named = dialog.Mode() == LoadMode::NewRows ? FileNameField(dataSet) : -1;

    RunProgress progress(parent, Text(kLoadingCaption));
    QStringList leftOut;
    // The first pass counts what will be loaded and gathers the files the plan leaves out.
    for (const LoadItem& item : plan) {
        if (!item.reason.isEmpty()) {
            leftOut << Text(kPlanLeftOut).arg(item.name, item.reason);
        } else {
            ++progress.filesTotal;
            progress.bytesTotal += item.size;
        }
    }
    // Forced, so the dialog shows the totals before the first file.
    progress.Report(QString(), true);
    // The files of the run that cannot be held where they lie are copied into one private file:
    // memory and descriptors stay few at any count.
    const auto spill = std::make_shared<data::SharedSpill>();
    int loaded = 0;
    std::int64_t loadedBytes = 0;
    for (const LoadItem& item : plan) {
        if (!item.reason.isEmpty()) continue;
        if (progress.Cancelled()) break;
        // The byte count at the start of this file, restored when the file fails.
        const std::int64_t before = progress.bytesDone;
        try {
            if (item.row >= 0) {
                // SetRecNo counts from 1, the plan's rows from 0.
                dataSet.SetRecNo(item.row + 1);
                dataSet.Edit();
            } else {
                dataSet.Append();
            }
            // A column that is not a TBlobField throws std::bad_cast here, which leaves the file
            // out like any other error.
            auto& target = dynamic_cast<TBlobField&>(*dataSet.Fields()[blob]);
            // The callback reports this file's bytes on top of those before it; a cancel throws
            // EAbort from inside the load to stop it mid-file.
            target.LoadFromFile(QStringToAnsi(item.path), [&](std::int64_t done, std::int64_t) {
                progress.bytesDone = before + done;
                if (progress.Report(item.name, false))
                    throw EAbort(QStringToAnsi(Text(kLoadCancelledSummary)));
            }, spill);
            if (named >= 0 && named != blob)
                dataSet.Fields()[named]->SetAsString(QStringToAnsi(item.name));
            postRelaxed();
            ++loaded;
            loadedBytes += progress.bytesDone - before;
        } catch (const std::exception& e) {
            // This file is left out; the row it was going into is as it was.
            if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
            progress.bytesDone = before;
            // A cancel shows once in the summary, not as a left-out file.
            if (progress.Cancelled()) break;
            leftOut << Text(kPlanLeftOut).arg(item.name, AnsiToQString(e.what()));
        }
        // filesDone counts failed files as well, so the bar still reaches its end.
        ++progress.filesDone;
        progress.Report(item.name, false);
    }
    const bool cancelled = progress.Cancelled();

    QStringList lines;
    lines << Text(kLoadedSummary).arg(loaded).arg(ByteSizeText(loadedBytes));
    if (!leftOut.isEmpty()) lines << Text(kLeftOutSummary).arg(leftOut.size());
    if (cancelled) lines << Text(kLoadCancelledSummary);
    for (int i = 0; i < std::min<qsizetype>(leftOut.size(), 5); ++i) lines << leftOut[i];
    // Warning icon when anything was left out or the load was cancelled; the full left-out list
    // goes to the details.
    QMessageBox box(leftOut.isEmpty() && !cancelled ? QMessageBox::Information : QMessageBox::Warning,
                    Application().Title(), WrappableText(lines.join(QLatin1Char('\n'))),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("BulkSummary"));
    if (!leftOut.isEmpty()) box.setDetailedText(leftOut.join(QLatin1Char('\n')));
    ExecModal(box);
}

}  // namespace bulk
