#pragma once

#include "ledger/LedgerFilter.h"

#include <QString>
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
// (category, account, handler) are pooled; notes and times live in one byte arena.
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

    qint64 incomeFen() const { return incomeFen_; }
    qint64 expenseFen() const { return expenseFen_; }

private:
    friend class LedgerTableBuilder;
    struct RowData {
        qint64 id;
        double income;
        double expense;
        quint32 timeOffset;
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

struct NewRecord {
    QString category;
    double income = 0;
    double expense = 0;
    QString account;
    QString handler;
    QString note;
};

namespace LedgerQueries {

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
// Only rows of bookId are touched.
bool updateRecord(Database& db, qint64 bookId, const LedgerRecord& record, QString* error = nullptr);
bool deleteRecords(Database& db, qint64 bookId, const QVector<qint64>& ids, QString* error = nullptr);

// The log contents of these operations.
QString addedLogContent(int count, qint64 incomeFen, qint64 expenseFen);
QString editedLogContent(const LedgerRecord& before, const LedgerRecord& after);
QString deletedLogContent(int count);

}  // namespace LedgerQueries
