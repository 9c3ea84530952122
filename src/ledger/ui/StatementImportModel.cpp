/*
 * Holds the import preview as one row-major grid of cells in the EntryGridModel base, with per-row
 * facts in meta_ (source file index and the statement's Row) and per-file facts in files_, all
 * addressed by the same row and file numbers. addPreviews rebuilds the whole cell vector from the
 * rows already shown plus the new ones and hands it over through setCells. A row's tick lives in
 * meta_, not in a cell, and ticked_ counts the ticked rows; addPreviews, setTicked and reset keep
 * that count and emit tickedCountChanged. setData sends tick changes through setTicked and records
 * real edits in editedRows_, which markImported clears for stored rows.
 */
#include "ledger/ui/StatementImportModel.h"

#include <QBrush>
#include <QColor>

using namespace StatementImport;

namespace {

// Titles follow the Column enum: the tick first, then every record field in RecordFields order,
// then the status. That is why gridColumn(field) is field + 1; for example, field 0 is titled at
// column 1.
QStringList titles()
{
    QStringList out{QStringLiteral("导入")};
    for (int field = 0; field < RecordFields::ColumnCount; ++field)
        out << RecordFields::name(field);
    out << QStringLiteral("状态");
    return out;
}

}  // namespace

StatementImportModel::StatementImportModel(QObject* parent)
    : EntryGridModel(titles(), {gridColumn(Income), gridColumn(Expense)}, parent)
{
}

// Any previews already shown stay in place: their cells are copied out first, because setCells
// replaces the whole grid. Each Row must carry exactly RecordFields::ColumnCount texts, or every
// later row's cells land in the wrong columns.
void StatementImportModel::addPreviews(std::vector<Preview> previews)
{
    const int columns = ColumnCount;
    size_t added = 0;
    for (const Preview& p : previews)
        added += p.rows.size();
    std::vector<QString> cells;
    // Reserves room for the old rows plus the new ones. For example, 10 rows shown and 5 added
    // reserve 15 * ColumnCount strings.
    cells.reserve((size_t(rowCount()) + added) * size_t(columns));
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columns; ++c)
            cells.push_back(cell(r, c));
    }
    meta_.reserve(meta_.size() + added);
    for (Preview& p : previews) {
        const int fileIndex = int(files_.size());
        files_.push_back({p.fileName, p.layout, p.skipped, p.statedCount, int(p.rows.size())});
        for (StatementImport::Row& r : p.rows) {
            // An empty text fills the tick column; data() answers that column from meta_, not from
            // this cell.
            cells.emplace_back();
            for (QString& text : r.cells)
                cells.push_back(std::move(text));
            cells.push_back(reasonText(r.reason, r.status));
            // The field texts now live only in the model's cells, and the Row kept in meta_ holds
            // no copy of them.
            r.cells.clear();
            // The count starts from each row's tick as the preview offered it.
            ticked_ += r.ticked ? 1 : 0;
            meta_.push_back({fileIndex, std::move(r)});
        }
    }
    setCells(std::move(cells));
    emit tickedCountChanged(ticked_);
}

// The row count is ignored, so the preview is always emptied to zero rows along with its files,
// ticks and edit marks.
void StatementImportModel::reset(int)
{
    files_.clear();
    meta_.clear();
    ticked_ = 0;
    editedRows_.clear();
    EntryGridModel::reset(0);
    emit tickedCountChanged(0);
}

void StatementImportModel::clearCells()
{
    reset(0);
}

bool StatementImportModel::hasEntries() const
{
    return ticked_ > 0;
}

// Rows already in the requested state are skipped, so each real change moves ticked_ by exactly
// one. For example, with rows {2, 5} and row 2 already ticked, ticking both adds 1. The count
// signal fires once at the end, even when nothing changed.
void StatementImportModel::setTicked(const QList<int>& rows, bool ticked)
{
    for (int r : rows) {
        bool& t = meta_[size_t(r)].row.ticked;
        if (t == ticked)
            continue;
        t = ticked;
        ticked_ += ticked ? 1 : -1;
        const QModelIndex i = index(r, Tick);
        // The whole row is repainted, tick to status, because data() greys every cell of an
        // unticked row.
        emit dataChanged(i, index(r, Status));
    }
    emit tickedCountChanged(ticked_);
}

QStringList StatementImportModel::fields(int row) const
{
    QStringList out;
    out.reserve(RecordFields::ColumnCount);
    for (int field = 0; field < RecordFields::ColumnCount; ++field)
        out << cell(row, gridColumn(field));
    return out;
}

// One batch is made per file first, so that out[fileOf(r)] can be indexed by file number. Rows go
// in ascending grid order. Files without a ticked row are removed at the end, so positions in the
// result no longer match file numbers.
QList<FileBatch> StatementImportModel::tickedBatches() const
{
    QList<FileBatch> out;
    for (int f = 0; f < fileCount(); ++f)
        out << FileBatch{files_[size_t(f)].name, {}, {}};
    for (int r = 0; r < rowCount(); ++r) {
        if (!ticked(r))
            continue;
        FileBatch& batch = out[fileOf(r)];
        batch.gridRows << r;
        batch.rows << fields(r);
    }
    out.removeIf([](const FileBatch& b) { return b.rows.isEmpty(); });
    return out;
}

void StatementImportModel::markImported(const QList<FileBatch>& batches)
{
    QList<int> rows;
    for (const FileBatch& b : batches)
        rows << b.gridRows;
    for (int r : rows) {
        // The status is written through the base, because this class's setData refuses the Status
        // column and would otherwise mark the row as user-edited.
        EntryGridModel::setData(index(r, Status), QStringLiteral("已导入"), Qt::EditRole);
        // A stored row no longer counts as an edit that closing would lose.
        editedRows_.remove(r);
    }
    setTicked(rows, false);
}

QVariant StatementImportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row();
    if (index.column() == Tick) {
        if (role == Qt::CheckStateRole)
            return ticked(r) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return {};
    }
    // Every cell's tool tip names the source file and the row's line in it.
    if (role == Qt::ToolTipRole) {
        const Meta& m = meta_[size_t(r)];
        return QStringLiteral("来自“%1”第%2行").arg(files_[size_t(m.file)].name).arg(m.row.line);
    }
    // Rows that will not be imported as they stand are shown grey.
    if (role == Qt::ForegroundRole && !ticked(r))
        return QBrush(QColor(128, 128, 128));
    return EntryGridModel::data(index, role);
}

bool StatementImportModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (index.column() == Tick) {
        if (role != Qt::CheckStateRole)
            return false;
        // Any check state other than Qt::Checked unticks the row.
        setTicked({index.row()}, value.toInt() == Qt::Checked);
        return true;
    }
    if (index.column() == Status || role != Qt::EditRole)
        return false;
    const QString before = cell(index.row(), index.column());
    if (!EntryGridModel::setData(index, value, role))
        return false;
    const QString after = cell(index.row(), index.column());
    // Only a real change marks the row as edited and is reported. The field number is column - 1,
    // the reverse of gridColumn.
    if (after != before) {
        editedRows_.insert(index.row());
        emit fieldEdited(index.row(), index.column() - 1, after);
    }
    return true;
}

Qt::ItemFlags StatementImportModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == Tick)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (index.column() == Status)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return EntryGridModel::flags(index);
}
