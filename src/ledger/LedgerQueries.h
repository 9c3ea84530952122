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
    QString category;  // lb
    double income = 0;   // q1
    double expense = 0;  // q2
    QString account;   // fl
    QString handler;   // ljr
    QString note;      // bs
};

// The rows of one load, held compactly: a million rows must fit in little memory. Repeating texts
// (category, account, handler) are pooled; each row's time and note lie back to back in one byte arena.
class LedgerTable {
public:
    int size() const { return int(rows_.size()); }
    qint64 id(int row) const { return rows_[row].id; }
    QString time(int row) const;
    QString category(int row) const { return pool_[rows_[row].category]; }
    double income(int row) const { return rows_[row].income; }
    double expense(int row) const { return rows_[row].expense; }
    QString account(int row) const { return pool_[rows_[row].account]; }
    QString handler(int row) const { return pool_[rows_[row].handler]; }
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
        quint32 timeOffset;  // the time runs up to noteOffset
        quint32 noteOffset;
        quint32 noteLength;
        quint32 category;
        quint32 account;
        quint32 handler;
    };
    std::vector<RowData> rows_;
    QByteArray arena_;  // UTF-8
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

    void reserve(int rows);
    void add(qint64 id, QByteArrayView time, QByteArrayView category, double income, double expense,
             QByteArrayView account, QByteArrayView handler, QByteArrayView note);
    void add(const LedgerRecord& record);
    // Hands the table over; the builder is empty afterwards.
    std::shared_ptr<const LedgerTable> finish();

private:
    class Pool;
    quint32 pooled(QByteArrayView text);

    std::unique_ptr<LedgerTable> table_;
    std::unique_ptr<Pool> pool_;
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
// Statistics of the given rows; the guard message when fewer than two.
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
