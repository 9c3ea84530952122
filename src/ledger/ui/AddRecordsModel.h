#pragma once

#include "common/GridBatch.h"

#include <QAbstractTableModel>

#include <array>
#include <vector>

// The entry grid of the add-records window: plain rows of six texts, no per-cell objects, so twenty
// thousand empty rows cost next to nothing.
class AddRecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Category, Income, Expense, Account, Handler, Note, ColumnCount };

    explicit AddRecordsModel(QObject* parent = nullptr);

    static QString columnName(int column);
    static bool isAmount(int column) { return column == Income || column == Expense; }
    // The columns as the batch check sees them.
    static QList<GridBatch::Column> batchColumns();

    // Empty rows, as many as given.
    void reset(int rows);
    void clearCells();
    QString cell(int row, int column) const { return rows_[size_t(row)][size_t(column)]; }
    void setCell(int row, int column, const QString& text);
    // A row holds an entry when any of its cells holds more than blanks.
    bool hasEntry(int row) const;
    bool hasEntries() const;
    // Every row's cells, for the batch check.
    QList<QStringList> texts() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    using RowCells = std::array<QString, ColumnCount>;
    std::vector<RowCells> rows_;
};
