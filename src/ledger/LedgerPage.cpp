#include "ledger/LedgerPage.h"

#include <algorithm>

LedgerRecord LedgerPage::record(int row) const
{
    if (gone(row))
        return LedgerRecord{id(row), {}, {}, 0, 0, {}, {}, {}};
    return LedgerRecord{id(row),      text(row, Time),    text(row, Category), income(row),
                        expense(row), text(row, Account), text(row, Handler),  text(row, Note)};
}

void LedgerPage::reserve(int rows, size_t bytes)
{
    rows_.reserve(size_t(std::max(rows, 0)));
    bytes_.reserve(bytes);
}

void LedgerPage::append(qint64 id, QByteArrayView time, QByteArrayView category, double income, double expense,
                        QByteArrayView account, QByteArrayView handler, QByteArrayView note)
{
    Entry e;
    e.id = id;
    e.income = income;
    e.expense = expense;
    e.gone = false;
    e.start = quint32(bytes_.size());
    const QByteArrayView texts[TextCount] = {time, category, account, handler, note};
    for (int t = 0; t < TextCount; ++t) {
        bytes_.append(texts[t].data(), size_t(texts[t].size()));
        e.ends[t] = quint32(bytes_.size());
    }
    rows_.push_back(e);
}

void LedgerPage::append(const LedgerRecord& r)
{
    const QByteArray texts[TextCount] = {r.addtime.toUtf8(), r.category.toUtf8(), r.account.toUtf8(),
                                         r.handler.toUtf8(), r.note.toUtf8()};
    append(r.id, texts[Time], texts[Category], r.income, r.expense, texts[Account], texts[Handler], texts[Note]);
}

void LedgerPage::appendGone(qint64 id)
{
    Entry e{};
    e.id = id;
    e.gone = true;
    e.start = quint32(bytes_.size());
    std::fill(std::begin(e.ends), std::end(e.ends), e.start);
    rows_.push_back(e);
}

void LedgerPage::append(const LedgerPage& other, int row)
{
    if (other.gone(row)) {
        appendGone(other.id(row));
        return;
    }
    append(other.id(row), other.utf8(row, Time), other.utf8(row, Category), other.income(row), other.expense(row),
           other.utf8(row, Account), other.utf8(row, Handler), other.utf8(row, Note));
}

LedgerPage LedgerPage::slice(int from, int count) const
{
    LedgerPage out;
    out.first = first + from;
    const int end = std::min(size(), from + std::max(count, 0));
    if (from < end)
        out.reserve(end - from, rows_[size_t(end - 1)].ends[Note] - rows_[size_t(from)].start);
    for (int r = from; r < end; ++r)
        out.append(*this, r);
    return out;
}

void LedgerPage::reverse()
{
    std::reverse(rows_.begin(), rows_.end());
}
