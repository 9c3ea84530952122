/*
 * A grid model over the rows read from statement files. The cells are handed to the EntryGridModel
 * base as one flat vector, row after row. Each row's file index and its StatementImport::Row
 * (tick, reason, neutral amount, source line) are kept in meta_, one entry per grid row in the
 * same order. The columns are the tick, the record fields with an extra neutral column after
 * Expense, and a status column; gridColumn and fieldOf convert between fields and columns.
 * addPreviews and replaceFile rebuild the whole cell vector for setCells and keep ticked_ and
 * editedRows_ in step with meta_. StatementImportFilter chooses rows by tick or by reason.
 */
#include "common/ui/StatementImportModel.h"

#include <QBrush>
#include <QColor>

using namespace StatementImport;

namespace {

QStringList titles()
{
    // The titles follow Column: the tick, each field with the neutral title inserted after
    // Expense, then the status. With N fields that makes N + 3 titles, equal to ColumnCount.
    QStringList out{QStringLiteral("导入")};
    for (int field = 0; field < RecordFields::ColumnCount; ++field) {
        out << RecordFields::name(field);
        if (field == Expense)
            out << QStringLiteral("不计收支");
    }
    out << QStringLiteral("状态");
    return out;
}

}  // namespace

QVariant StatementImportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The custom tick title replaces only the displayed text; every other role uses the base
    // header.
    if (orientation == Qt::Horizontal && section == Tick && role == Qt::DisplayRole && !tickTitle_.isEmpty())
        return tickTitle_;
    return EntryGridModel::headerData(section, orientation, role);
}

QList<EntryGridWindow::ListColumn> StatementImportModel::listColumns()
{
    using L = OptionLists::List;
    return {{gridColumn(RecordFields::Category), L::Category},
            {gridColumn(RecordFields::Account), L::Account},
            {gridColumn(RecordFields::Handler), L::Handler},
            {gridColumn(RecordFields::Note), L::Note}};
}

int StatementImportModel::fieldOf(int column)
{
    // Columns that hold no field map to -1, which setData and flags treat as not editable.
    if (column <= Tick || column == Neutral || column >= Status)
        return -1;
    // This inverts gridColumn. Taking Expense as field e, Neutral is column e + 2; column e + 1
    // gives field e, and column e + 3 gives field e + 1.
    return column - (column > Neutral ? 2 : 1);
}

StatementImportModel::StatementImportModel(QObject* parent)
    : EntryGridModel(titles(), {gridColumn(Income), gridColumn(Expense), Neutral}, parent)
{
}

void StatementImportModel::append(std::vector<QString>& cells, int fileIndex, Row& r)
{
    // The empty first cell is the tick column; data() answers for it from meta_.
    cells.emplace_back();
    for (int field = 0; field < r.cells.size(); ++field) {
        cells.push_back(std::move(r.cells[field]));
        if (field == Expense)
            cells.emplace_back();
    }
    // The empty cell after Expense is the neutral column, which data() also fills. The status cell
    // holds the reason text.
    cells.push_back(reasonText(r.reason, r.status));
    // The cells were moved into the grid, so the Row kept in meta_ carries none.
    r.cells.clear();
    ticked_ += r.ticked ? 1 : 0;
    // meta_ grows in the same order as the cells, so grid row i matches meta_[i].
    meta_.push_back({fileIndex, std::move(r)});
}

void StatementImportModel::addPreviews(std::vector<Preview> previews)
{
    size_t added = 0;
    for (const Preview& p : previews)
        added += p.rows.size();
    std::vector<QString> cells;
    // setCells replaces every cell, so the rows already shown are copied out first and the new
    // ones are appended after them.
    cells.reserve((size_t(rowCount()) + added) * size_t(ColumnCount));
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < ColumnCount; ++c)
            cells.push_back(cell(r, c));
    }
    meta_.reserve(meta_.size() + added);
    for (Preview& p : previews) {
        // New files take indices after the existing ones: with two files loaded, the next preview
        // becomes file 2.
        const int fileIndex = int(files_.size());
        files_.push_back({p.fileName, p.layout, p.skipped, p.statedCount, int(p.rows.size())});
        for (Row& r : p.rows)
            append(cells, fileIndex, r);
    }
    setCells(std::move(cells));
    emit tickedCountChanged(ticked_);
}

void StatementImportModel::replaceFile(int index, Preview preview)
{
    // An index out of range is ignored.
    if (index < 0 || index >= fileCount())
        return;
    std::vector<Meta> before = std::move(meta_);
    // Edited row numbers shift when the file's row count changes, so they are renumbered as rows
    // are copied.
    const QSet<int> editedBefore = editedRows_;
    meta_.clear();
    editedRows_.clear();
    ticked_ = 0;
    std::vector<QString> cells;
    cells.reserve((before.size() + preview.rows.size()) * size_t(ColumnCount));
    // Rows are file after file: the file's own rows give way to the new ones where they stood.
    bool placed = false;
    // The new rows go where the file's first old row stood. If the file had no rows, they go
    // before the first row of a later file, or at the end.
    const auto placeNew = [&] {
        for (Row& r : preview.rows)
            append(cells, index, r);
        placed = true;
    };
    for (size_t r = 0; r < before.size(); ++r) {
        Meta& m = before[r];
        if (m.file == index) {
            if (!placed)
                placeNew();
            // The file's old rows are dropped, and their edits with them.
            continue;
        }
        if (m.file > index && !placed)
            placeNew();
        if (editedBefore.contains(int(r)))
            editedRows_.insert(int(meta_.size()));
        for (int c = 0; c < ColumnCount; ++c)
            cells.push_back(cell(int(r), c));
        ticked_ += m.row.ticked ? 1 : 0;
        meta_.push_back(std::move(m));
    }
    if (!placed)
        placeNew();
    files_[size_t(index)] = {preview.fileName, preview.layout, preview.skipped, preview.statedCount,
                             int(preview.rows.size())};
    setCells(std::move(cells));
    emit tickedCountChanged(ticked_);
}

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

bool StatementImportModel::edited(int fileIndex) const
{
    // This scans every edited row and maps each one to its file.
    return std::any_of(editedRows_.begin(), editedRows_.end(), [&](int r) { return fileOf(r) == fileIndex; });
}

bool StatementImportModel::needsDirection(int row) const
{
    const Row& r = meta_[size_t(row)].row;
    // A neutral reason or a nonzero neutral amount counts, but only while both Income and Expense
    // are blank after trimming.
    return (r.reason == Reason::Neutral || r.neutralFen != 0) && cell(row, gridColumn(Income)).trimmed().isEmpty() &&
           cell(row, gridColumn(Expense)).trimmed().isEmpty();
}

void StatementImportModel::setTicked(const QList<int>& rows, bool ticked)
{
    QList<int> refused;
    for (int r : rows) {
        bool& t = meta_[size_t(r)].row.ticked;
        // Rows already in the requested state are skipped and send no dataChanged.
        if (t == ticked)
            continue;
        if (ticked && needsDirection(r)) {
            refused << r;
            continue;
        }
        t = ticked;
        ticked_ += ticked ? 1 : -1;
        // The whole row is reported, because the grey text of unticked rows depends on the tick.
        emit dataChanged(index(r, Tick), index(r, Status));
    }
    // The count is sent even when no row changed.
    emit tickedCountChanged(ticked_);
    if (!refused.isEmpty())
        emit tickRefused(refused);
}

QStringList StatementImportModel::fields(int row) const
{
    QStringList out;
    out.reserve(RecordFields::ColumnCount);
    // Only field columns are read; the tick, neutral and status columns are skipped.
    for (int field = 0; field < RecordFields::ColumnCount; ++field)
        out << cell(row, gridColumn(field));
    return out;
}

QList<FileBatch> StatementImportModel::tickedBatches() const
{
    QList<FileBatch> out;
    // One batch per file comes first, so out[fileOf(r)] is indexed by file number.
    for (int f = 0; f < fileCount(); ++f)
        out << FileBatch{files_[size_t(f)].name, {}, {}};
    for (int r = 0; r < rowCount(); ++r) {
        if (!ticked(r))
            continue;
        FileBatch& batch = out[fileOf(r)];
        batch.gridRows << r;
        batch.rows << fields(r);
    }
    // Files with no ticked rows are removed afterwards, so a batch's position no longer equals its
    // file index.
    out.removeIf([](const FileBatch& b) { return b.rows.isEmpty(); });
    return out;
}

void StatementImportModel::markImported(const QList<FileBatch>& batches)
{
    QList<int> rows;
    for (const FileBatch& b : batches)
        rows << b.gridRows;
    for (int r : rows) {
        // The base setData is used because this class's setData refuses the status column, which
        // has no field, and would mark the row as edited.
        EntryGridModel::setData(index(r, Status), QStringLiteral("已导入"), Qt::EditRole);
        // Imported rows no longer count as changes that closing would lose.
        editedRows_.remove(r);
    }
    setTicked(rows, false);
}

QVariant StatementImportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row();
    const int column = index.column();
    if (column == Tick) {
        if (role == Qt::CheckStateRole)
            return ticked(r) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return {};
    }
    if (column == Neutral && (role == Qt::DisplayRole || role == Qt::EditRole))
        return needsDirection(r) ? Money::formatFen(row(r).neutralFen) : QString();
    if (role == Qt::ToolTipRole) {
        // A long note is cut off in its cell.
        if (column == gridColumn(Note) && !cell(r, column).isEmpty())
            return cell(r, column);
        const Meta& m = meta_[size_t(r)];
        // Other tooltips name the source file and the row's line in it.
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
    const int column = index.column();
    if (column == Tick) {
        if (role != Qt::CheckStateRole)
            return false;
        // The tick goes through setTicked, so a row that needsDirection stays unticked and is
        // reported through tickRefused.
        setTicked({index.row()}, value.toInt() == Qt::Checked);
        return true;
    }
    // Only field columns can be edited, and only with EditRole.
    if (fieldOf(column) < 0 || role != Qt::EditRole)
        return false;
    const QString before = cell(index.row(), column);
    if (!EntryGridModel::setData(index, value, role))
        return false;
    const QString after = cell(index.row(), column);
    // Entering the same text again does not mark the row as edited or send fieldEdited.
    if (after != before) {
        editedRows_.insert(index.row());
        if (RecordFields::isAmount(fieldOf(column)))
            emit dataChanged(this->index(index.row(), Neutral), this->index(index.row(), Neutral));
        emit fieldEdited(index.row(), fieldOf(column), after);
    }
    return true;
}

Qt::ItemFlags StatementImportModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The tick can be checked but not edited as text.
    if (index.column() == Tick)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    // Non-field columns, and the time column when setTimeFixed is on, are read-only.
    if (fieldOf(index.column()) < 0 || (timeFixed_ && fieldOf(index.column()) == RecordFields::Time))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return EntryGridModel::flags(index);
}

QStringList StatementImportFilter::names()
{
    // Each name's position must match its Show value, because the filter box maps its index to
    // Show.
    return {QStringLiteral("全部"), QStringLiteral("将导入"), QStringLiteral("未勾选"), QStringLiteral("已存在")};
}

StatementImportFilter::StatementImportFilter(StatementImportModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), model_(model)
{
    // Rows are not re-filtered when their data changes. A row ticked or unticked stays in view
    // until setShow runs again.
    setDynamicSortFilter(false);
    setSourceModel(model);
}

void StatementImportFilter::setShow(Show show)
{
    show_ = show;
    // This re-runs filterAcceptsRow over every source row.
    invalidateRowsFilter();
}

bool StatementImportFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    switch (show_) {
    case Show::All:
        return true;
    case Show::Ticked:
        return model_->ticked(sourceRow);
    case Show::Unticked:
        return !model_->ticked(sourceRow);
    case Show::Exists:
        // Exists selects by the row's reason, whatever its tick.
        return model_->row(sourceRow).reason == Reason::Exists;
    }
    return true;
}
