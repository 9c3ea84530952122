#pragma once

#include "loans/LoanBook.h"
#include "loans/LoanFilter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class PagedQuery;
class Row;

// The count and the totals of a loan view, as the full load gives them.
struct LoanListSummary {
    qint64 count = 0;
    LoanBook::LoanTotals totals;
};

// Consecutive loans of a view from position first on, held compactly: texts back to back as UTF-8, the few
// types and accounts pooled; a Loan is made only for the row asked for. A loan deleted since the view took its
// id snapshot keeps its place and its id, and reads as gone.
class LoanPage {
public:
    qint64 first = 0;

    int size() const { return int(entries_.size()); }
    qint64 id(int row) const { return entries_[size_t(row)].id; }
    bool isGone(int row) const { return entries_[size_t(row)].gone; }
    LoanBook::Loan loan(int row) const;

    // Reads a row of a loan view's page (columns from PagedQuery::FirstColumn on, as LoanFilters::ListColumns).
    void append(const Row& row);
    void appendGone(qint64 id);
    void reserve(int rows);

private:
    struct Entry {
        qint64 id;
        qint64 amountFen;
        qint64 owedFen;
        qint64 text;         // offset of the name in texts_; jktime, ddh and note follow
        quint32 lengths[4];  // name, jktime, ddh, note
        quint16 type;
        quint16 account;
        bool gone;
    };
    QString piece(const Entry& e, int which) const;
    static quint16 pooled(std::vector<QByteArray>& bytes, QStringList& texts, QByteArrayView value);

    std::vector<Entry> entries_;
    QByteArray texts_;
    std::vector<QByteArray> typeBytes_, accountBytes_;
    QStringList types_, accounts_;
};

// A header sort of the loans list: a visible column of LoanTexts::LoanColumns. Texts compare by their characters,
// amounts by their fen; loans of equal cells keep the list's order. Column 0 (序号) is the list's own order.
struct LoanSort {
    int column = 0;
    bool descending = false;
};

// One loan filter of one book as the loans list shows it, read a page at a time (see PagedQuery) on a
// connection of its own. The blocking calls belong on workers; cancel() works from any thread.
class LoanListView {
public:
    static std::shared_ptr<LoanListView> open(const QString& path, qint64 bookId, const LoanFilter& filter,
                                              QString* error = nullptr, int chunkRows = 10000, LoanSort sort = {});
    ~LoanListView();

    const LoanFilter& filter() const { return filter_; }
    // Whether the first page waits for a sorted copy of the view: the status bar says it is sorting meanwhile.
    bool needsSorting() const;
    // The count and the four totals, from aggregates in fen.
    std::optional<LoanListSummary> summary(QString* error = nullptr);
    // The loans at positions first to first + count - 1 (fewer at the end), in the list's order.
    std::optional<LoanPage> rows(qint64 first, int count, QString* error = nullptr);
    // Takes the id snapshot: from then on a position keeps its loan.
    bool buildPositions(QString* error = nullptr);
    std::optional<qint64> count(QString* error = nullptr);
    void cancel();

private:
    LoanListView(const LoanFilter& filter, std::shared_ptr<PagedQuery> query);

    const LoanFilter filter_;
    std::shared_ptr<PagedQuery> query_;
};
