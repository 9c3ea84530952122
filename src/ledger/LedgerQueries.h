#pragma once

#include "ledger/LedgerFilter.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <memory>
#include <vector>

class Database;

// One record of main_tuvo, as edited and shown.
struct LedgerRecord {
    qint64 id = 0;
    QString addtime;
    QString category;    // lb
    double income = 0;   // q1
    double expense = 0;  // q2
    QString account;     // fl
    QString handler;     // ljr
    QString note;        // bs
};

// The rows of one load, held compactly: a million rows must fit in little memory. Repeating texts
// (category, account, handler) are pooled; each row's time and note lie back to back in byte blocks
// that never move, so a growing table copies nothing it already holds.
class LedgerTable {
public:
    LedgerTable() = default;
    LedgerTable(const LedgerTable&) = delete;
    LedgerTable& operator=(const LedgerTable&) = delete;

    int size() const { return size_; }
    qint64 id(int row) const { return at(row).id; }
    QString time(int row) const;
    QString category(int row) const { return pool_[at(row).category]; }
    double income(int row) const { return at(row).income; }
    double expense(int row) const { return at(row).expense; }
    QString account(int row) const { return pool_[at(row).account]; }
    QString handler(int row) const { return pool_[at(row).handler]; }
    QString note(int row) const;
    LedgerRecord record(int row) const;

    // Sums of every row, each value rounded to fen first.
    qint64 incomeFen() const { return incomeFen_; }
    qint64 expenseFen() const { return expenseFen_; }

private:
    friend class LedgerTableBuilder;
    struct RowData {
        qint64 id;
        double income;
        double expense;
        const char* text;  // the time, then the note, UTF-8
        quint32 timeLength;
        quint32 noteLength;
        quint32 category;
        quint32 account;
        quint32 handler;
    };
    // Rows and texts live in blocks of 4 MB.
    static constexpr size_t BlockSize = 4 << 20;
    static constexpr int RowsPerBlock = int(BlockSize / sizeof(RowData));
    const RowData& at(int row) const { return rowBlocks_[size_t(row / RowsPerBlock)][row % RowsPerBlock]; }

    struct BlockFree {
        void operator()(void* p) const;
    };
    static void* allocateBlock(size_t bytes);

    std::vector<std::unique_ptr<RowData[], BlockFree>> rowBlocks_;
    std::vector<std::unique_ptr<char[], BlockFree>> textBlocks_;
    int size_ = 0;
    QStringList pool_;
    qint64 incomeFen_ = 0;
    qint64 expenseFen_ = 0;
};

// Fills a LedgerTable row by row from UTF-8 texts, pooling repeating texts by their bytes.
class LedgerTableBuilder {
public:
    LedgerTableBuilder();
    ~LedgerTableBuilder();
    LedgerTableBuilder(const LedgerTableBuilder&) = delete;
    LedgerTableBuilder& operator=(const LedgerTableBuilder&) = delete;

    void add(qint64 id, QByteArrayView time, QByteArrayView category, double income, double expense,
             QByteArrayView account, QByteArrayView handler, QByteArrayView note);
    void add(const LedgerRecord& record);
    // Hands the table over; the builder is empty afterwards.
    std::shared_ptr<const LedgerTable> finish();

private:
    class Pool;
    quint32 pooled(QByteArrayView text);
    char* textSpace(qsizetype bytes);

    std::unique_ptr<LedgerTable> table_;
    std::unique_ptr<Pool> pool_;
    char* textAt_ = nullptr;  // free space in the last text chunk
    qsizetype textLeft_ = 0;
};

struct NewRecord {
    QString category;
    double income = 0;
    double expense = 0;
    QString account;
    QString handler;
    QString note;
};

namespace LedgerQueries {

// The list statement of a filter: fixed text with every value bound, for load() and the benchmarks.
struct Statement {
    QString sql;
    QVariantList values;
};
Statement listStatement(qint64 bookId, const LedgerFilter& filter);

// Runs the list statement for one book. Safe to call on a worker thread.
std::shared_ptr<const LedgerTable> load(Database& db, qint64 bookId, const LedgerFilter& filter,
                                        QString* error = nullptr);

// "当前记录总收入：… 元，总支出：… 元，结余：… 元"
QString totalsLine(const LedgerTable& table);
inline const QString TooFewSelected = QStringLiteral("最少要选择两行账目才能统计的");
// Statistics of the given rows; TooFewSelected when fewer than two.
QString selectionStatistics(const LedgerTable& table, const QVector<int>& rows);

// The whole batch in one transaction: all stored or none.
bool addRecords(Database& db, qint64 bookId, const QString& addtime, const QVector<NewRecord>& records,
                QString* error = nullptr);
// Only rows of bookId are touched; a record that is not (or no longer) in the book is a failure.
bool updateRecord(Database& db, qint64 bookId, const LedgerRecord& record, QString* error = nullptr);
// One statement per id, all in one transaction. Ids of other books are left alone.
bool deleteRecords(Database& db, qint64 bookId, const QVector<qint64>& ids, QString* error = nullptr);

// The log contents of these operations.
QString addedLogContent(int count, qint64 incomeFen, qint64 expenseFen);
QString editedLogContent(const LedgerRecord& before, const LedgerRecord& after);
QString deletedLogContent(int count);

}  // namespace LedgerQueries
