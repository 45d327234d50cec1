#pragma once
// Many files at once: the BLOB (or memo) cells of many rows saved to a folder, one file each, and
// a folder of files (or several chosen files) loaded into rows. Each runs from one dialog with a
// preview, shows one progress for the whole run with Cancel, and ends with one summary.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/data/RowHandle.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QCheckBox;
class QDialogButtonBox;
class TDataSet;
class TField;

namespace bulk {

// The commands as the window names them.
QString SaveRowsCaption();
QString LoadFilesCaption();

// How often a run's progress visits the event loop at most (to repaint and hear Cancel).
void SetProgressInterval(int milliseconds);

// ---------------------------------------------------------------------------------------------
// Saving

// A file-name pattern: text with "{COLUMN}" for a column's value in the row and "{#}" for the
// row's number. The names it makes still go through SafeFileName.
class NamePattern {
public:
    NamePattern(const TDataSet& dataSet, const QString& pattern);
    // Why the pattern cannot make names (an unknown column, a BLOB column, nothing at all); empty
    // when it can.
    const QString& Error() const noexcept { return error_; }
    // The name the pattern makes for a row (0-based), before it is made safe.
    QString Expand(int row) const;

private:
    static constexpr int kText = -1, kRowNumber = -2;
    struct Piece {
        QString text;       // literal text (kText), or
        int field = kText;  // a column's value, or the row's number (kRowNumber)
    };
    const TDataSet& dataSet_;
    std::vector<Piece> pieces_;
    QString error_;
};

// The pattern offered first: a column that holds file names (its values end in an extension),
// else the table's name and the row's first column.
QString DefaultPattern(const TDataSet& dataSet, const QString& table);
// The field of the open data set that holds file names, or -1.
int FileNameField(const TDataSet& dataSet);

// The extension a content of this kind gets when its name has none ("png", "pdf", "txt", "bin").
QString ExtensionForContent(const TDataSet& dataSet, int row, int field);

// The dialog: the folder, the column, the pattern and a preview of the first names.
class SaveToFolderDialog : public QDialog {
    Q_OBJECT
public:
    // For `rowCount` rows, the first of which are `firstRows` (those the preview names). With
    // `throughEnd` the rows after the last one are saved too; `total` is how many rows that makes
    // in all, when they are counted.
    SaveToFolderDialog(QWidget* parent, const TDataSet& dataSet, const QString& table,
                       std::vector<::data::RowHandle> firstRows, std::size_t rowCount, int field, bool throughEnd = false,
                       std::optional<std::int64_t> total = std::nullopt);

    QString Folder() const;
    int Field() const;
    QString Pattern() const;
    // Why the choices cannot be run yet; empty when they can.
    QString Problem() const;

    // How many names the preview shows.
    static constexpr int kPreviewNames = 8;

private:
    void Refresh();
    void Browse();

    // What the save will do, in the status line.
    QString RowsText() const;

    const TDataSet& dataSet_;
    std::vector<::data::RowHandle> firstRows_;  // rows may be read while the dialog is open
    std::size_t rowCount_;
    bool throughEnd_;
    std::optional<std::int64_t> total_;
    QLineEdit* folder_;
    QComboBox* column_;
    QLineEdit* pattern_;
    QListWidget* preview_;
    QLabel* status_;
    QDialogButtonBox* buttons_;
};

// Shows the dialog for `rows` (0-based, in order; with `throughEnd` every row after the last one
// too, fetched as the run reaches it) and the column `field`, then saves each row's cell to a file
// of its own in the chosen folder, and shows the summary. `field` is the column offered first.
// `total`, with `throughEnd`, is how many rows that makes in all when they are counted: the dialog
// and the progress say that number instead of the rows fetched so far.
void SaveRowsToFolder(QWidget* parent, TDataSet& dataSet, const QString& table,
                      std::vector<int> rows, bool throughEnd, int field,
                      std::optional<std::int64_t> total = std::nullopt);

// ---------------------------------------------------------------------------------------------
// Loading

enum class LoadMode { NewRows, ReplaceByName };

// What will happen to one file.
struct LoadItem {
    QString path;
    QString name;    // the file's name
    int row = -1;    // the row it replaces (ReplaceByName); -1 for a new row or when left out
    QString reason;  // why it is left out; empty when it loads
    std::int64_t size = 0;  // in bytes, when planned
};

// The plan for files: in ReplaceByName mode each file is matched against `matchField` (with or
// without its extension); a file that matches no row, or several, is left out.
std::vector<LoadItem> PlanLoad(TDataSet& dataSet, const QStringList& files, LoadMode mode,
                               int matchField, bool withoutExtension);

// What a folder holds, sorted by name. Its subfolders are not entered: the plan lists them as left
// out.
QStringList FilesOfFolder(const QString& folder);

class LoadFilesDialog : public QDialog {
    Q_OBJECT
public:
    LoadFilesDialog(QWidget* parent, TDataSet& dataSet, QStringList files, int field);

    int Field() const;
    LoadMode Mode() const;
    int MatchField() const;
    bool WithoutExtension() const;
    const std::vector<LoadItem>& Plan() const noexcept { return plan_; }
    QString Problem() const;

private:
    void Refresh();

    TDataSet& dataSet_;
    QStringList files_;
    std::vector<LoadItem> plan_;
    QLineEdit* folder_;
    QComboBox* column_;
    QRadioButton* newRows_;
    QRadioButton* replace_;
    QComboBox* match_;
    QCheckBox* withoutExt_;
    QListWidget* preview_;
    QLabel* status_;
    QDialogButtonBox* buttons_;
};

// Shows the load dialog for `files` (the files chosen, or those of a folder) and puts each file
// into the pending changes as the cell's own load does; ends with a summary. Nothing reaches the
// database before the save.
void LoadFilesIntoRows(QWidget* parent, TDataSet& dataSet, const QStringList& files, int field,
                       const std::function<void()>& postRelaxed);

}  // namespace bulk
