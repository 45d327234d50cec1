#include "platform/grid/DataSetModel.h"

#include <QFont>

#include <QColor>
#include <algorithm>

#include "platform/data/BlobReader.h"
#include "platform/vcl/AnsiStrings.h"
#include "platform/vcl/TransferProgress.h"

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel() = default;

void DataSetModel::SetColumns(std::vector<std::string> fieldNames) {
    columns_ = std::move(fieldNames);
    Reset();
}

void DataSetModel::Reset() {
    // Listeners of a change (views, testers) may ask for more rows while it is announced; rows
    // are only fetched once the announcement is over.
    announcing_ = true;
    beginResetModel();
    Rebind();
    endResetModel();
    announcing_ = false;
}

void DataSetModel::Rebind() {
    TDataSet* ds = DataSet();
    const bool active = ds != nullptr && ds->Active();
    fieldIndex_.assign(columns_.size(), -1);
    if (active) {
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].empty()) continue;
            if (TField* f = ds->FindField(columns_[c])) fieldIndex_[c] = f->Index();
        }
    }
    rows_ = active ? ds->RecordCount() : 0;
    fetchFailed_ = false;
    previews_.clear();
}

TField* DataSetModel::FieldOfColumn(int column) const {
    if (column < 0 || column >= static_cast<int>(fieldIndex_.size())) return nullptr;
    const int f = fieldIndex_[static_cast<size_t>(column)];
    return f < 0 ? nullptr : DataSet()->Fields().Fields(f);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString DataSetModel::BlobSizeText(std::int64_t bytes) {
    return QStringLiteral("(BLOB) ") + ByteSizeText(bytes);
}

QString DataSetModel::CellText(int row, const TField& field, const data::Value& v) const {
    if (field.DataType() == ftMemo) return MemoPreview(row, field.Index(), v);
    if (field.IsBlob()) return BlobSizeText(data::BlobSizeOf(v));
    return AnsiToQString(field.TextOf(v));
}

QString DataSetModel::MemoPreview(int row, int field, const data::Value& v) const {
    const auto* inDatabase = std::get_if<data::DbBlob>(&v);
    // A long text still in the database is read once and kept while its row stays as it is.
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(row)} << 32) | static_cast<std::uint32_t>(field);
    if (inDatabase != nullptr && !inDatabase->Whole()) {
        if (auto kept = previews_.find(key); kept != previews_.end()) return kept->second;
    }
    std::string start(kMemoPreviewBytes, '\0');
    std::size_t got = 0;
    if (inDatabase != nullptr && inDatabase->Whole()) {
        got = inDatabase->head.copy(start.data(), start.size());
    } else if (const auto* loaded = std::get_if<data::BlobPtr>(&v)) {
        got = (*loaded)->Read(0, start.data(), start.size());
    } else if (const auto* text = std::get_if<std::string>(&v)) {
        got = text->copy(start.data(), start.size());
    } else if (auto reader = DataSet()->OpenBlobReader(row, field)) {
        got = reader->Read(0, start.data(), start.size());
    }
    start.resize(got);
    QString text = AnsiToQString(start);
    // A character cut in half at the end shows as a replacement character: drop it.
    while (got == kMemoPreviewBytes && text.endsWith(QChar::ReplacementCharacter)) text.chop(1);
    text.replace('\r', ' ').replace('\n', ' ').replace('\t', ' ');
    if (inDatabase != nullptr && !inDatabase->Whole()) {
        if (previews_.size() >= kKeptPreviews) previews_.clear();
        previews_.emplace(key, text);
    }
    return text;
}

int DataSetModel::DataSetRow(int row) const {
    if (remap_.shift == 0 || row < remap_.from - remap_.gone) return row;
    if (row < remap_.from) return -1;  // a removed row
    return row + remap_.shift;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columnCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ForegroundRole) return {};
    const int row = DataSetRow(index.row());
    if (row < 0) return {};
    if (DataSet()->IsGap(row)) {
        if (role == Qt::ForegroundRole) return QColor(Qt::gray);
        return role == Qt::DisplayRole && index.column() == 0 ? GapText() : QString();
    }
    TField* field = FieldOfColumn(index.column());
    if (field == nullptr) return role == Qt::ForegroundRole ? QVariant() : QVariant(QString());
    if (role == Qt::EditRole && field->IsBlob()) return {};
    try {
        // One read of the cell for all that is shown of it: a packed row is decoded per read.
        const data::Value v = DataSet()->CellValue(row, field->Index());
        const bool null = data::IsNullValue(v);
        const auto* inDatabase = std::get_if<data::DbBlob>(&v);
        const bool missing = inDatabase != nullptr && inDatabase->Missing();
        if (role == Qt::ForegroundRole)
            return null || missing ? QVariant(QColor(Qt::gray)) : QVariant();
        if (null) return role == Qt::DisplayRole ? NullText() : QString();
        if (missing) return role == Qt::DisplayRole ? MissingFileText() : QString();
        return CellText(row, *field, v);
    } catch (...) {
        // Reading a cell for display must not break painting; the cell shows nothing and the
        // error reaches the user through the sink.
        if (ErrorSink) ErrorSink(std::current_exception());
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        // A sorted column shows its direction (and its place among several), a filtered one is
        // marked and says its condition.
        const TDataSet* ds = DataSet();
        const TField* field = FieldOfColumn(section);
        int sortAt = -1;
        bool descending = false, filtered = false;
        if (ds != nullptr && ds->Active() && field != nullptr) {
            const auto f = static_cast<std::size_t>(field->Index());
            const auto& order = ds->View().order;
            for (std::size_t k = 0; k < order.size(); ++k)
                if (order[k].column == f) {
                    sortAt = static_cast<int>(k);
                    descending = order[k].descending;
                }
            for (const data::ColumnFilter& c : ds->View().filters) filtered = filtered || c.column == f;
        }
        switch (role) {
        case Qt::DisplayRole: {
            QString text = AnsiToQString(columns_[static_cast<size_t>(section)]);
            if (filtered) text = QStringLiteral("(絞込) ") + text;
            if (sortAt >= 0) {
                text += descending ? QStringLiteral(" \u25BC") : QStringLiteral(" \u25B2");
                if (ds->View().order.size() > 1) text += QString::number(sortAt + 1);
            }
            return text;
        }
        case Qt::FontRole:
            if (filtered) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::ToolTipRole:
            return filtered ? QStringLiteral("絞り込み中の列です") : QVariant();
        default: return {};
        }
    }
    // A row waiting to be saved says so in its number: ＋ added, ＊ changed. Rows after a gap have
    // no number until it is read.
    const TDataSet* ds = DataSet();
    const int row = DataSetRow(section);
    data::RowOp op = data::RowOp::None;
    bool afterGap = false;
    if (ds != nullptr && ds->Active() && row >= 0 && row < ds->RecordCount()) {
        op = ds->RowStatus(row);
        const int gap = ds->NextGap(0);
        if (gap >= 0 && row >= gap) {
            if (row == gap) return role == Qt::DisplayRole ? QVariant(QStringLiteral("…")) : QVariant();
            afterGap = true;
        }
    }
    if (role == Qt::ToolTipRole) {
        if (op == data::RowOp::Inserted) return QStringLiteral("追加した行 (まだ保存していません)");
        if (op == data::RowOp::Modified) return QStringLiteral("変更した行 (まだ保存していません)");
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    const QString number = afterGap ? QString() : QString::number(section + 1);
    if (op == data::RowOp::Inserted) return number + QStringLiteral("＋");
    if (op == data::RowOp::Modified) return number + QStringLiteral("＊");
    return number;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TDataSet* ds = DataSet();
    if (FieldOfColumn(index.column()) != nullptr && ds != nullptr && !ds->ReadOnly() &&
        !(ds->Active() && ds->IsGap(DataSetRow(index.row())))) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

void DataSetModel::MoveTo(int row) {
    TDataSet* ds = DataSet();
    if (ds == nullptr || !ds->Active() || row < 0 || row >= ds->RecordCount()) return;
    if (ds->CurrentRow() != row) ds->SetCurrentRow(row);
}

void DataSetModel::BeginEdit(int row) {
    MoveTo(row);
    TDataSet* ds = DataSet();
    if (ds != nullptr && ds->State() == dsBrowse) ds->Edit();
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    TField* field = FieldOfColumn(index.column());
    if (field == nullptr || field->IsBlob()) return false;
    TDataSet* ds = DataSet();
    const std::string text = QStringToAnsi(value.toString());
    // An editor closed on what it showed changes nothing: the record is neither modified nor
    // rewritten, and an untouched NULL stays NULL.
    const data::Value shown = ds->CellValue(index.row(), field->Index());
    if (data::IsNullValue(shown) ? text.empty() : field->TextOf(shown) == text) return false;
    BeginEdit(index.row());
    field->SetAsString(text);
    return true;
}

void DataSetModel::SetNull(const QModelIndex& index) {
    TField* field = index.isValid() ? FieldOfColumn(index.column()) : nullptr;
    TDataSet* ds = DataSet();
    if (field == nullptr || ds->ReadOnly() || ds->IsNull(index.row(), field->Index())) return;
    BeginEdit(index.row());
    field->Clear();
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() || fetchFailed_ || announcing_) return false;
    TDataSet* ds = DataSet();
    return ds != nullptr && ds->Active() && !ds->ReadingHeld() && ds->CanFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || announcing_) return;
    TDataSet* ds = DataSet();
    if (ds == nullptr || !ds->Active() || ds->ReadingHeld()) return;
    try {
        ds->FetchMore(kFetchBatch);  // the data set announces the new rows through the link
    } catch (...) {
        fetchFailed_ = true;  // until the next reset, so that the view does not ask again
        if (ErrorSink) ErrorSink(std::current_exception());
    }
}

void DataSetModel::RowsInserted(int first, int count) {
    if (count <= 0) return;
    TDataSet* ds = DataSet();
    if (ds == nullptr || ds->RecordCount() != rows_ + count) return Reset();
    first = std::clamp(first, 0, rows_);
    if (first < rows_) previews_.clear();  // rows moved down
    // The data set changed before telling us: until the announcement is over the old rows from
    // `first` on are found `count` rows further down.
    announcing_ = true;
    remap_ = {first, count, 0};
    beginInsertRows(QModelIndex(), first, first + count - 1);
    remap_ = {};
    rows_ += count;
    endInsertRows();
    announcing_ = false;
}

void DataSetModel::RowsRemoved(int first, int count) {
    if (count <= 0) return;
    TDataSet* ds = DataSet();
    if (ds == nullptr || first < 0 || first + count > rows_ ||
        ds->RecordCount() != rows_ - count) {
        return Reset();
    }
    // Likewise the rows after the removed ones are already `count` rows further up.
    previews_.clear();
    announcing_ = true;
    remap_ = {first + count, -count, count};
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    remap_ = {};
    rows_ -= count;
    endRemoveRows();
    announcing_ = false;
}

void DataSetModel::RecordChanged(int row) {
    if (row < 0 || row >= rows_ || columns_.empty()) return;
    std::erase_if(previews_, [row](const auto& kept) { return static_cast<int>(kept.first >> 32) == row; });
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);  // its mark of a change waiting
}

void DataSetModel::StateChanged() {
    TDataSet* ds = DataSet();
    if (ds == nullptr) return;
    if (ds->RecordCount() != rows_) {
        Reset();  // the data set was opened or closed behind our back
        return;
    }
    if (ds->CurrentRow() >= 0) RecordChanged(ds->CurrentRow());
}
