#include "ledger/LedgerTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// The only texts that ever name a column in the list statement: picked by index, never from input.

quint64 rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// Pooled texts are short names, so the length with the first and last eight bytes tell them apart well;
// equal hashes are settled by comparing the bytes.
quint64 quickHash(QByteArrayView text)
{
    const char* p = text.data();
    const qsizetype n = text.size();
    quint64 a = 0;
    quint64 b = 0;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
    } else if (n >= 4) {
        quint32 x;
        quint32 y;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + n - 4, 4);
        a = x;
        b = y;
    } else if (n > 0) {
        a = quint64(quint8(p[0])) | quint64(quint8(p[n / 2])) << 8 | quint64(quint8(p[n - 1])) << 16;
    }
    quint64 h = (a ^ rotl(b, 29) ^ quint64(n)) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 29);
}

}  // namespace

// Open addressing over the bytes of the texts seen so far.
class LedgerTableBuilder::Pool {
public:
    Pool() : buckets_(64, 0) {}

    // Index of text in the pool; isNew tells the caller to append its QString.
    quint32 find(QByteArrayView text, bool* isNew)
    {
        const quint64 h = quickHash(text);
        size_t mask = buckets_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const quint32 slot = buckets_[i];
            if (slot == 0) {
                const auto index = quint32(entries_.size());
                entries_.push_back({h, quint32(bytes_.size()), quint32(text.size())});
                if (!text.isEmpty())
                    bytes_.append(text.data(), text.size());
                buckets_[i] = index + 1;
                if (entries_.size() * 2 > buckets_.size())
                    grow();
                *isNew = true;
                return index;
            }
            const Entry& e = entries_[slot - 1];
            // A NULL column comes as an empty view without data, which memcmp must never see.
            if (e.hash == h && e.length == quint32(text.size()) &&
                (text.isEmpty() || std::memcmp(bytes_.constData() + e.offset, text.data(), size_t(text.size())) == 0)) {
                *isNew = false;
                return slot - 1;
            }
        }
    }

private:
    struct Entry {
        quint64 hash;
        quint32 offset;
        quint32 length;
    };

    void grow()
    {
        std::vector<quint32> buckets(buckets_.size() * 2, 0);
        const size_t mask = buckets.size() - 1;
        for (size_t k = 0; k < entries_.size(); ++k) {
            size_t i = entries_[k].hash & mask;
            while (buckets[i] != 0)
                i = (i + 1) & mask;
            buckets[i] = quint32(k + 1);
        }
        buckets_.swap(buckets);
    }

    std::vector<quint32> buckets_;  // entry index + 1; 0 is free
    std::vector<Entry> entries_;
    QByteArray bytes_;
};

void* LedgerTable::allocateBlock(size_t bytes)
{
#ifdef Q_OS_LINUX
    // A big list writes a hundred megabytes at once. Huge pages take one page fault per 2 MB instead of
    // one per 4 KB, which otherwise costs as much as a third of the load.
    constexpr size_t HugePage = 2 << 20;
    const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void* p = std::aligned_alloc(HugePage, rounded);
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE);
#else
    void* p = std::malloc(bytes);
#endif
    if (!p)
        throw std::bad_alloc();
    return p;
}

void LedgerTable::BlockFree::operator()(void* p) const
{
    std::free(p);
}

QString LedgerTable::time(int row) const
{
    const RowData& r = at(row);
    return QString::fromUtf8(r.text, qsizetype(r.timeLength));
}

QString LedgerTable::note(int row) const
{
    const RowData& r = at(row);
    return QString::fromUtf8(r.text + r.timeLength, qsizetype(r.noteLength));
}

LedgerRecord LedgerTable::record(int row) const
{
    LedgerRecord r;
    r.id = id(row);
    r.addtime = time(row);
    r.category = category(row);
    r.income = income(row);
    r.expense = expense(row);
    r.account = account(row);
    r.handler = handler(row);
    r.note = note(row);
    return r;
}

LedgerTableBuilder::LedgerTableBuilder() : table_(std::make_unique<LedgerTable>()), pool_(std::make_unique<Pool>()) {}

LedgerTableBuilder::~LedgerTableBuilder() = default;

quint32 LedgerTableBuilder::pooled(QByteArrayView text)
{
    bool isNew = false;
    const quint32 index = pool_->find(text, &isNew);
    if (isNew)
        table_->pool_.append(QString::fromUtf8(text));
    return index;
}

char* LedgerTableBuilder::textSpace(qsizetype bytes)
{
    if (bytes > textLeft_) {
        // A text longer than a block gets a block of its own.
        const size_t size = std::max(size_t(bytes), LedgerTable::BlockSize);
        table_->textBlocks_.emplace_back(static_cast<char*>(LedgerTable::allocateBlock(size)));
        textAt_ = table_->textBlocks_.back().get();
        textLeft_ = qsizetype(size);
    }
    char* at = textAt_;
    textAt_ += bytes;
    textLeft_ -= bytes;
    return at;
}

void LedgerTableBuilder::add(qint64 id, QByteArrayView time, QByteArrayView category, double income, double expense,
                             QByteArrayView account, QByteArrayView handler, QByteArrayView note)
{
    LedgerTable& t = *table_;
    const int inBlock = t.size_ % LedgerTable::RowsPerBlock;
    if (inBlock == 0)
        t.rowBlocks_.emplace_back(
            static_cast<LedgerTable::RowData*>(LedgerTable::allocateBlock(LedgerTable::BlockSize)));
    LedgerTable::RowData& r = t.rowBlocks_.back()[inBlock];
    r.id = id;
    r.income = income;
    r.expense = expense;
    char* text = textSpace(time.size() + note.size());
    // Empty texts may come without data (a NULL column); memcpy must not see them.
    if (!time.isEmpty())
        std::memcpy(text, time.data(), size_t(time.size()));
    if (!note.isEmpty())
        std::memcpy(text + time.size(), note.data(), size_t(note.size()));
    r.text = text;
    r.timeLength = quint32(time.size());
    r.noteLength = quint32(note.size());
    r.category = pooled(category);
    r.account = pooled(account);
    r.handler = pooled(handler);
    ++t.size_;
    t.incomeTotal_.add(income);
    t.expenseTotal_.add(expense);
}

void LedgerTableBuilder::add(const LedgerRecord& record)
{
    add(record.id, record.addtime.toUtf8(), record.category.toUtf8(), record.income, record.expense,
        record.account.toUtf8(), record.handler.toUtf8(), record.note.toUtf8());
}

std::shared_ptr<const LedgerTable> LedgerTableBuilder::finish()
{
    std::shared_ptr<const LedgerTable> done(table_.release());
    table_ = std::make_unique<LedgerTable>();
    pool_ = std::make_unique<Pool>();
    textAt_ = nullptr;
    textLeft_ = 0;
    return done;
}
