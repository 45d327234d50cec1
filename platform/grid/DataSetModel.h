#pragma once
// A table model over a data set: one row per record the data set holds, one column per bound
// field name. Rows arrive lazily (canFetchMore / fetchMore ask the data set for more). The model
// shows no UI: what fails while the view fetches goes to the error sink, and what fails while
// writing a cell propagates to the caller.

#include <QAbstractTableModel>
#include <exception>
#include <functional>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/DB.h"

class DataSetModel : public QAbstractTableModel, public TDataLink {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);
    ~DataSetModel() override;

    // The field name of each column, in order; an empty or unknown name gives an empty column.
    void SetColumns(std::vector<std::string> fieldNames);
    // The field bound to a column, or nullptr.
    TField* FieldOfColumn(int column) const;

    // Rows the view asks for in one go.
    static constexpr int kFetchBatch = 256;

    // Receives errors that happen while the view fetches rows.
    std::function<void(std::exception_ptr)> ErrorSink;

    // Starts editing `row` (making it current; the data set's Edit may fail, e.g. a locked row).
    void BeginEdit(int row);
    // Makes `row` the data set's current record; a changed record that is left is posted.
    void MoveTo(int row);
    // Sets the cell to NULL (the record is edited first); a NULL cell is left alone.
    void SetNull(const QModelIndex& index);
    // How a NULL cell shows, in a faint colour, so that it differs from empty text.
    static QString NullText() { return QStringLiteral("(NULL)"); }
    // A cell that refers to a file outside the database that is not there.
    static QString MissingFileText() { return QStringLiteral("(ファイルがありません)"); }
    // The first cell of a gap: rows a find passed over, read once they are shown.
    static QString GapText() { return QStringLiteral("… まだ読み込んでいない行 (表示すると読み込みます) …"); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text into the field (the record is edited first); throws what the data set or
    // the field's conversion throws. The text the cell already shows changes nothing, and empty
    // text on a NULL cell leaves it NULL.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // How a cell shows a value: a BLOB by its size, a memo by the start of its text.
    static QString BlobSizeText(std::int64_t bytes);
    static constexpr int kMemoPreviewBytes = 200;

protected:
    void ActiveChanged() override {
        emit activeChanged();
        Reset();
    }
    void LayoutChanged() override { Reset(); }
    void DataSetChanged() override { Reset(); }
    void RowsInserted(int first, int count) override;
    void RowsRemoved(int first, int count) override;
    void RecordChanged(int row) override;
    void StateChanged() override;
    void RecordMoved() override { emit currentRecordMoved(); }
    void ReadingResumed() override { emit readingResumed(); }

signals:
    // The controls may read rows again (see TDataSet::ReadingHold).
    void readingResumed();
    // The data set's current record moved (appended, deleted, moved by code).
    void currentRecordMoved();
    // The data set opened or closed (before the model resets).
    void activeChanged();

private:
    void Reset();
    void Rebind();
    // How a cell shows its value `v`, which is not null.
    QString CellText(int row, const TField& field, const data::Value& v) const;
    // The start of a memo's text on one line.
    QString MemoPreview(int row, int field, const data::Value& v) const;

    std::vector<std::string> columns_;
    std::vector<int> fieldIndex_;  // per column; -1 when unbound
    int rows_ = 0;                 // rows the model has announced
    int DataSetRow(int row) const;
    // While a change is announced: rows from `from` on sit `shift` rows away in the data set;
    // `gone` rows before `from` exist no more.
    struct Remap {
        int from = 0, shift = 0, gone = 0;
    } remap_;
    bool fetchFailed_ = false;
    bool announcing_ = false;
    // Previews of long texts read from the database, by row (high half) and field.
    static constexpr std::size_t kKeptPreviews = 2048;
    mutable std::unordered_map<std::uint64_t, QString> previews_;
};
