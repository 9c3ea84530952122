#pragma once

#include "common/ui/EntryGridModel.h"
#include "ledger/StatementImport.h"

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

// The preview of the import window: every row of every file read, however many (the 表格行数 setting is the
// add-records grid's and does not limit it). A row has its tick, the fields of a record, which the user edits as
// in the add-records grid, and the reason it is offered unticked.
class StatementImportModel : public EntryGridModel {
    Q_OBJECT
public:
    // The tick, then the record's fields in their order, then the status.
    enum Column { Tick = 0, Status = RecordFields::ColumnCount + 1, ColumnCount };
    static int gridColumn(int field) { return field + 1; }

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
    void reset(int rows) override;
    // Empties the preview: its rows are the files', not typed ones.
    void clearCells() override;
    // Closing loses something while rows are ticked and not yet imported.
    bool hasEntries() const override;
    // Whether the user changed a cell since the files were read: what closing the preview would lose.
    bool edited() const { return !editedRows_.isEmpty(); }

    int fileCount() const { return int(files_.size()); }
    const File& file(int index) const { return files_[size_t(index)]; }
    int fileOf(int row) const { return meta_[size_t(row)].file; }
    // The statement's own facts of a row (its cells are the model's).
    const StatementImport::Row& row(int row) const { return meta_[size_t(row)].row; }
    bool ticked(int row) const { return meta_[size_t(row)].row.ticked; }
    void setTicked(const QList<int>& rows, bool ticked);
    int tickedCount() const { return ticked_; }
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

private:
    struct Meta {
        int file = 0;
        StatementImport::Row row;  // its cells moved into the model
    };
    std::vector<File> files_;
    std::vector<Meta> meta_;
    int ticked_ = 0;
    QSet<int> editedRows_;  // rows with a cell the user changed, not yet imported
};
