#pragma once

#include "common/ui/EntryGridModel.h"
#include "common/ui/EntryGridWindow.h"
#include "ledger/StatementImport.h"

#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

#include <vector>

// The preview of the import window: every row of every file read, however many (the 表格行数 setting is the
// add-records grid's and does not limit it). A row has its tick, the fields of a record, which the user edits as
// in the add-records grid, and the reason it is offered unticked. The confirmation of due recurring entries shows
// its rows in it too, a group a rule, which is why it lives with the pieces every window shares.
class StatementImportModel : public EntryGridModel {
    Q_OBJECT
public:
    // The tick, then the record's fields in their order with the neutral amount after 支出, then the status.
    enum Column { Tick = 0, Neutral = RecordFields::Expense + 2, Status = RecordFields::ColumnCount + 2, ColumnCount };
    static int gridColumn(int field) { return field + (field > RecordFields::Expense ? 2 : 1); }
    // The columns that offer an option list, for the window's frame and its toolbar editors.
    static QList<EntryGridWindow::ListColumn> listColumns();
    // The record's field a grid column shows; -1 for the tick, the neutral amount and the status.
    static int fieldOf(int column);

    struct File {
        QString name;
        const StatementImport::Layout* layout = nullptr;  // nullptr: a generic table
        QList<StatementImport::Skipped> skipped;
        int statedCount = -1;  // what the statement says it holds
        int rowCount = 0;      // the rows read from it
    };

    explicit StatementImportModel(QObject* parent = nullptr);

    // The previews' rows after those shown already, file after file.
    void addPreviews(std::vector<StatementImport::Preview> previews);
    // The file's rows read again in their place; what the user changed in the other files stays.
    void replaceFile(int index, StatementImport::Preview preview);
    void reset(int rows) override;
    // Empties the preview: its rows are the files', not typed ones.
    void clearCells() override;
    // Closing loses something while rows are ticked and not yet imported.
    bool hasEntries() const override;
    // Whether the user changed a cell since the files were read: what closing the preview would lose.
    bool edited() const { return !editedRows_.isEmpty(); }
    bool edited(int fileIndex) const;

    int fileCount() const { return int(files_.size()); }
    const File& file(int index) const { return files_[size_t(index)]; }
    int fileOf(int row) const { return meta_[size_t(row)].file; }
    // The statement's own facts of a row (its cells are the model's).
    const StatementImport::Row& row(int row) const { return meta_[size_t(row)].row; }
    bool ticked(int row) const { return meta_[size_t(row)].row.ticked; }
    // A neutral row (a transfer, a top-up) with neither 收入 nor 支出 filled in: it has no direction to be
    // stored with, and is never ticked.
    bool needsDirection(int row) const;
    // Ticks or unticks the rows; a row that needsDirection stays unticked, reported by tickRefused.
    void setTicked(const QList<int>& rows, bool ticked);
    int tickedCount() const { return ticked_; }
    // Rows whose time is theirs by a schedule: the time is shown, never edited.
    void setTimeFixed(bool fixed) { timeFixed_ = fixed; }
    // The tick column's title where the rows are not imported (记账).
    void setTickTitle(const QString& title) { tickTitle_ = title; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Every field of a record of the row, as the store takes them.
    QStringList fields(int row) const;

    // The ticked rows of each file that has any, in grid order.
    QList<StatementImport::FileBatch> tickedBatches() const;
    // The rows stored: unticked, their status says so.
    void markImported(const QList<StatementImport::FileBatch>& batches);

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The user changed a field of a row (a category, an account, a handler): the window remembers the choice.
    void fieldEdited(int row, int field, const QString& text);
    void tickedCountChanged(int count);
    void tickRefused(const QList<int>& rows);

private:
    struct Meta {
        int file = 0;
        StatementImport::Row row;  // its cells moved into the model
    };
    void append(std::vector<QString>& cells, int fileIndex, StatementImport::Row& row);
    std::vector<File> files_;
    std::vector<Meta> meta_;
    int ticked_ = 0;
    bool timeFixed_ = false;
    QString tickTitle_;
    QSet<int> editedRows_;  // rows with a cell the user changed, not yet imported
};

// Which rows of the preview the grid shows. The choice applies when it is made: a row ticked or unticked
// under it stays in view until the next choice, so that it does not slip away under the mouse.
class StatementImportFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Show { All, Ticked, Unticked, Exists };
    // 全部, 将导入, 未勾选, 已存在: the items of the filter box, in the order of Show.
    static QStringList names();

    explicit StatementImportFilter(StatementImportModel* model, QObject* parent = nullptr);
    void setShow(Show show);
    Show show() const { return show_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    StatementImportModel* model_;
    Show show_ = Show::All;
};
