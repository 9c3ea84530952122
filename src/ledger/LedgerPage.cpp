/*
 * Fills and reads LedgerPage rows, whose texts lie back to back in one shared byte block. Each
 * entry stores where its time starts and where each of its five texts ends, so text k runs from
 * the end of text k-1. Slices share the block with the page they come from. ownBytes copies the
 * block before any append while it is shared, so appends to one page never move the bytes another
 * reads.
 */
#include "ledger/LedgerPage.h"

#include <algorithm>
#include <cstring>

LedgerRecord LedgerPage::record(int row) const
{
    if (gone(row))
        return LedgerRecord{id(row), {}, {}, 0, 0, {}, {}, {}};
    return LedgerRecord{id(row),      text(row, Time),    text(row, Category), income(row),
                        expense(row), text(row, Account), text(row, Handler),  text(row, Note)};
}

std::string& LedgerPage::ownBytes()
{
    if (!bytes_)
        bytes_ = std::make_shared<std::string>();
    else if (bytes_.use_count() > 1)
        bytes_ = std::make_shared<std::string>(*bytes_);
    return *bytes_;
}

void LedgerPage::reserve(int rows, size_t bytes)
{
    rows_.reserve(size_t(std::max(rows, 0)));
    ownBytes().reserve(bytes);
}

void LedgerPage::append(qint64 id, QByteArrayView time, QByteArrayView category, double income, double expense,
                        QByteArrayView account, QByteArrayView handler, QByteArrayView note)
{
    Entry e;
    e.id = id;
    e.income = income;
    e.expense = expense;
    e.gone = false;
    std::string& bytes = ownBytes();
    const size_t start = bytes.size();
    e.start = quint32(start);
    const QByteArrayView texts[TextCount] = {time, category, account, handler, note};
    size_t length = 0;
    for (const QByteArrayView& t : texts)
        length += size_t(t.size());
    // One resize, then the texts copied into place.
    bytes.resize(start + length);
    char* out = bytes.data() + start;
    for (int t = 0; t < TextCount; ++t) {
        // memcpy is skipped for an empty view, whose data may be null.
        if (!texts[t].isEmpty())
            std::memcpy(out, texts[t].data(), size_t(texts[t].size()));
        out += texts[t].size();
        // For example, a 10-byte time and a 4-byte category at start 100 give ends[0] = 110 and
        // ends[1] = 114.
        e.ends[t] = quint32(out - bytes.data());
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
    e.start = quint32(ownBytes().size());
    // Every end equals start, so each text of a gone row reads as empty without taking any bytes.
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
    // The slice's first counts from the same origin, so first 100 and from 20 give 120. A count
    // past the end is cut off, and a from at or past size gives no rows.
    out.first = first + from;
    out.bytes_ = bytes_;
    const int end = std::min(size(), from + std::max(count, 0));
    if (from < end)
        out.rows_.assign(rows_.begin() + from, rows_.begin() + end);
    return out;
}

void LedgerPage::reverse()
{
    std::reverse(rows_.begin(), rows_.end());
}
