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

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Database;
struct Outcome;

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

// The filter's conditions, grouped so that 或者 never reaches past the book: " AND (…)" with its values added to
// values; empty without any.
QString filterConditions(const LedgerFilter& filter, QVariantList& values,
                         const std::optional<KeywordIndex::Condition>& indexed = std::nullopt);

// A row's place in a time or id order: its stored time (invalid for a row without one, and in the id order)
// and its id.
struct OrderKey {
    QVariant time;
    qint64 id = 0;
};
// One chunk of a walk: the statement after its column list ("FROM main_tuvo WHERE … ORDER BY …") and its
// values. Setting stop ends the walk after this chunk.
using ChunkRunner = std::function<Outcome(const QString& from, const QVariantList& values, bool& stop)>;
struct WalkOptions {
    // A walk that needs only a few rows starts with chunks of this many and doubles them up to chunkRows.
    int firstChunkRows = 0;
    // All the rows the caller takes: in a time order without a keyword the rows a statement visits are the rows
    // it keeps, so each part of the order is read by one statement with this LIMIT.
    int limit = 0;
    // For sums, which need no order within a chunk: chunks of the time order end only where the time changes,
    // so that they are bounded by the time alone, which the index seeks to, rather than by (time, id), which
    // each row would be tested against. Rows sharing one time all fall in one chunk, however many they are.
    bool wholeTimes = false;
    // A keyword condition from the search index, in place of the LIKE test.
    std::optional<KeywordIndex::Condition> indexed;
};
// The rows of the filter in the time order (or the id order when byId), descending or not, that come after
// `after` (none: from the first), chunk by chunk: no chunk's statement visits more than chunkRows index
// entries or ids, and between two chunks the file is free for a writer. Rows without a time come first in
// ascending time order, last in descending order, by id.
Outcome walk(Database& db, qint64 bookId, const LedgerFilter& filter, bool byId, bool descending,
             const std::optional<OrderKey>& after, int chunkRows, const ChunkRunner& run,
             const WalkOptions& options = {});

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
QString totalsLine(const Money::Total& income, const Money::Total& expense);
inline const QString TooFewSelected = QStringLiteral("最少要选择两行账目才能统计的");
// Statistics of the given rows; TooFewSelected when fewer than two.
QString selectionStatistics(const LedgerTable& table, const QVector<int>& rows);
// The same of count rows with these sums.
QString selectionStatistics(qint64 count, const Money::Total& income, const Money::Total& expense);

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
