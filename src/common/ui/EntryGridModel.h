#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

// The texts of an entry grid: rows of plain strings, no per-cell objects, so twenty thousand empty rows cost
// next to nothing. Amount columns are right-aligned; the header numbers the rows.
class EntryGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    EntryGridModel(QStringList titles, QList<int> amountColumns, QObject* parent = nullptr);

    // Empty rows, as many as given.
    virtual void reset(int rows);
    virtual void clearCells();
    QString cell(int row, int column) const { return cells_[size_t(row) * size_t(columns_) + size_t(column)]; }
    void setCell(int row, int column, const QString& text);
    // A row holds an entry when any of its cells holds more than blanks.
    bool hasEntry(int row) const;
    // Whether closing the window loses anything: any row that holds an entry, unless a grid says otherwise.
    virtual bool hasEntries() const;
    // Every row's cells, for the batch check.
    QList<QStringList> texts() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    // Replaces every row with the given cells, row by row, columnCount() to a row.
    void setCells(std::vector<QString> cells);

private:
    const QStringList titles_;
    const QList<int> amountColumns_;
    const int columns_;
    std::vector<QString> cells_;  // row by row
};
