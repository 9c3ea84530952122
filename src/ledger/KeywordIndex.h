#pragma once

#include "ledger/LedgerFilter.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <optional>

class Database;

// A full-text index of the searchable columns of main_tuvo, kept in a file of its own beside the book file, so
// that a keyword search need not read every record. The index answers exactly what the LIKE rule of the list
// statement answers: SQLite itself tests the LIKE on the index's copy of each column, and the index only
// narrows down which copies it tests.
//
// The book file carries a change log (search_changes, filled by triggers on main_tuvo, whoever writes), and the
// index file records the last entry of that log it has taken in. An index is trusted only when the book still
// holds that very entry (its random mark included); the entries after it are then taken in before a search.
// An index file that is missing, damaged, cut short, made for another book file or behind a log that no
// longer reaches back to it is never used: the search goes by LIKE and the index is built again.
namespace KeywordIndex {

// The index file of a book file: "<book file>.search-index".
QString pathFor(const QString& bookPath);

// The schema name the index file is attached under on a connection to the book.
inline constexpr const char* SchemaName = "kwi";

// Builds the index of the book file into a new file and puts it in place of the old one in one step. Adds the
// change log and its triggers to the book when missing. Reads the book in chunks of chunkRows ids, each in a
// statement of its own, so that writers of the book are kept waiting no longer than a chunk takes. Stops
// early (returning false, leaving the old index as it was) when cancel becomes true.
// inChunk, when given, runs inside each chunk's transaction once its rows are copied (tests).
bool build(const QString& bookPath, QString* error = nullptr, const std::atomic_bool* cancel = nullptr,
           int chunkRows = 20000, const std::function<void()>& inChunk = {});

// Removes the file a build of the book's index left when its program was ended mid-way. Only while no other copy
// of the program runs: a build of another copy would lose its file.
void removeLeftovers(const QString& bookPath);

// More changes than this are not taken in one by one before a search: the index is built again instead.
inline constexpr qint64 MaxPendingChanges = 20000;

enum class Readiness {
    Ready,     // attached and in step with the book: conditions from condition() may be used
    Missing,   // no index file
    Outdated,  // an index file that must not be trusted (damaged, another book's, too far behind)
};

// Brings db (a connection to the book file) to the index: attaches the index file when needed (again after
// a rebuild) and takes in the book's changes since the index was made. On anything but Ready the index is
// detached, and searches on db must go by LIKE until a build succeeds.
// pruneLog also drops the log's entries the index has taken in, a write to the book.
Readiness prepare(Database& db, QString* why = nullptr, bool pruneLog = false);

// Makes the index of the book file usable: taken in step when it can be, built again when it is missing or
// must not be trusted. For a worker after the book is opened; stops early when cancel becomes true.
bool ensure(const QString& bookPath, QString* error = nullptr, const std::atomic_bool* cancel = nullptr);

// Detaches the index file from db, if attached.
void detach(Database& db);

// The sums the index keeps beside the book. Each prepares db first (see prepare) and gives nothing when the index
// is not Ready, so that the caller reads the book instead.
//
// The number of records of a book and their sums in fen; none also when a record's amount has no fen or a sum
// left qint64.
struct BookTotals {
    qint64 count = 0;
    qint64 income = 0;
    qint64 expense = 0;
};
std::optional<BookTotals> bookTotals(Database& db, qint64 bookId);
// The categories the records of a book name, each once, in the order of SELECT DISTINCT lb … ORDER BY lb.
std::optional<QStringList> categories(Database& db, qint64 bookId);
// The sums in fen of the records of each book by date and category: the table DaySums with the columns userid,
// day ("yyyy-MM-dd"), lb (the category, '' for none) and income and expense (amounts with no fen left out, as
// SUM(fen(…)) leaves them). keepsDaySums says whether the table holds the book's records of every date range:
// false also when a record's time is a text a date range may take in though it is not in the stored form.
inline constexpr const char* DaySums = "kwi.days";
bool keepsDaySums(Database& db, qint64 bookId);

// A keyword condition for the list statement, on a connection the index is attached to.
struct Condition {
    QString sql;
    QVariantList values;
    // The index's side alone, to start a statement from: "FROM kwi.ft WHERE <column> MATCH ?" with match bound.
    QString column;
    QString match;
};

// The condition that gives the rows of the filter's keyword test through the index; none when the index
// cannot narrow the keyword down (no run of two characters between its wildcards, or a negated keyword) or the
// filter has no keyword test: the LIKE test on main_tuvo is then the way.
std::optional<Condition> condition(const LedgerFilter& filter);

}  // namespace KeywordIndex
