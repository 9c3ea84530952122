#pragma once

#include "ledger/LedgerTable.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// Consecutive rows of a ledger view from position first on, held lean: per row its id, amounts and the places of
// its texts in one UTF-8 block, so that a page costs a few allocations whatever its rows, and a text becomes a
// QString only when a cell is shown. A row deleted since the view took its id snapshot keeps its place and its
// id, marked gone, with nothing else.
class LedgerPage {
public:
    enum Text { Time, Category, Account, Handler, Note, TextCount };

    qint64 first = 0;

    int size() const { return int(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    qint64 id(int row) const { return rows_[size_t(row)].id; }
    bool gone(int row) const { return rows_[size_t(row)].gone; }
    double income(int row) const { return rows_[size_t(row)].income; }
    double expense(int row) const { return rows_[size_t(row)].expense; }
    // The text's bytes as stored, valid while the page lives unchanged.
    QByteArrayView utf8(int row, Text text) const
    {
        const Entry& e = rows_[size_t(row)];
        const quint32 from = text == Time ? e.start : e.ends[text - 1];
        return QByteArrayView(bytes_->data() + from, qsizetype(e.ends[text] - from));
    }
    QString text(int row, Text text) const { return QString::fromUtf8(utf8(row, text)); }
    // The row as edited; a gone row has its id alone.
    LedgerRecord record(int row) const;

    void reserve(int rows, size_t bytes);
    void append(qint64 id, QByteArrayView time, QByteArrayView category, double income, double expense,
                QByteArrayView account, QByteArrayView handler, QByteArrayView note);
    void append(const LedgerRecord& record);
    void appendGone(qint64 id);
    // Row row of other, appended.
    void append(const LedgerPage& other, int row);
    // Rows from to from + count - 1 as a page of their own, starting at first + from; it shares the texts.
    LedgerPage slice(int from, int count) const;
    // The rows in the opposite order.
    void reverse();

private:
    struct Entry {
        qint64 id;
        double income;
        double expense;
        quint32 start;            // of the time
        quint32 ends[TextCount];  // one past each text, in the order of Text
        bool gone;
    };
    // The texts' block, shared by the slices of a page; copied before an append when shared.
    std::string& ownBytes();

    std::vector<Entry> rows_;
    std::shared_ptr<std::string> bytes_ = std::make_shared<std::string>();
};
