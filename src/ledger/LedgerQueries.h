#pragma once

#include "common/Money.h"
#include "ledger/KeywordIndex.h"
#include "ledger/LedgerFilter.h"
#include "ledger/LedgerTable.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

class Database;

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
// A keyword condition from the search index (on a connection it is attached to) replaces the LIKE test.
Statement listStatement(qint64 bookId, const LedgerFilter& filter,
                        const std::optional<KeywordIndex::Condition>& indexed = std::nullopt);

// Rows a list load reads in one statement at most; between statements the file is free for a writer.
inline constexpr int LoadChunkRows = 10000;

// The rows of the list statement for one book, in its order. Safe to call on a worker thread. The rows are
// read from main_tuvo in chunks of at most chunkRows index entries, each chunk a statement of its own, so that
// a long load never keeps another connection from committing for longer than one chunk takes; orders that no
// index gives are sorted afterwards in a temporary table of the connection.
std::shared_ptr<const LedgerTable> load(Database& db, qint64 bookId, const LedgerFilter& filter,
                                        QString* error = nullptr, int chunkRows = LoadChunkRows,
                                        const std::optional<KeywordIndex::Condition>& indexed = std::nullopt);

// SQLite refuses a LIKE pattern of more than 50,000 bytes; the keyword goes between two "%".
inline constexpr qsizetype MaxKeywordBytes = 50000 - 2;
// A keyword the list statement can take; a longer one must be refused before the query.
bool keywordFits(const QString& keyword);
inline const QString KeywordTooLong = QStringLiteral("搜索关键字太长了，请缩短后再搜索。");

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
QString addedLogContent(int count, const Money::Total& income, const Money::Total& expense);
QString editedLogContent(const LedgerRecord& before, const LedgerRecord& after);
QString deletedLogContent(int count);

}  // namespace LedgerQueries
