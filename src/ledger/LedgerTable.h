#pragma once

#include "common/Money.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One record of main_tuvo, as edited and shown.
struct LedgerRecord {
    qint64 id = 0;
    QString addtime;
    QString category;    // lb
    double income = 0;   // q1
    double expense = 0;  // q2
    QString account;     // fl
    QString handler;     // ljr
    QString note;        // bs
};

// The rows of one load, held compactly: a million rows must fit in little memory. Repeating texts
// (category, account, handler) are pooled; each row's time and note lie back to back in byte blocks
// that never move, so a growing table copies nothing it already holds.
class LedgerTable {
public:
    LedgerTable() = default;
    LedgerTable(const LedgerTable&) = delete;
    LedgerTable& operator=(const LedgerTable&) = delete;

    int size() const { return size_; }
    qint64 id(int row) const { return at(row).id; }
    QString time(int row) const;
    QString category(int row) const { return pool_[at(row).category]; }
    double income(int row) const { return at(row).income; }
    double expense(int row) const { return at(row).expense; }
    QString account(int row) const { return pool_[at(row).account]; }
    QString handler(int row) const { return pool_[at(row).handler]; }
    QString note(int row) const;
    LedgerRecord record(int row) const;

    // Sums of every row, each value rounded to fen first.
    const Money::Total& incomeTotal() const { return incomeTotal_; }
    const Money::Total& expenseTotal() const { return expenseTotal_; }

private:
    friend class LedgerTableBuilder;
    struct RowData {
        qint64 id;
        double income;
        double expense;
        const char* text;  // the time, then the note, UTF-8
        quint32 timeLength;
        quint32 noteLength;
        quint32 category;
        quint32 account;
        quint32 handler;
    };
    // Rows and texts live in blocks of 4 MB.
    static constexpr size_t BlockSize = 4 << 20;
    static constexpr int RowsPerBlock = int(BlockSize / sizeof(RowData));
    const RowData& at(int row) const { return rowBlocks_[size_t(row / RowsPerBlock)][row % RowsPerBlock]; }

    struct BlockFree {
        void operator()(void* p) const;
    };
    static void* allocateBlock(size_t bytes);

    std::vector<std::unique_ptr<RowData[], BlockFree>> rowBlocks_;
    std::vector<std::unique_ptr<char[], BlockFree>> textBlocks_;
    int size_ = 0;
    QStringList pool_;
    Money::Total incomeTotal_;
    Money::Total expenseTotal_;
};

// Fills a LedgerTable row by row from UTF-8 texts, pooling repeating texts by their bytes.
class LedgerTableBuilder {
public:
    LedgerTableBuilder();
    ~LedgerTableBuilder();
    LedgerTableBuilder(const LedgerTableBuilder&) = delete;
    LedgerTableBuilder& operator=(const LedgerTableBuilder&) = delete;

    void add(qint64 id, QByteArrayView time, QByteArrayView category, double income, double expense,
             QByteArrayView account, QByteArrayView handler, QByteArrayView note);
    void add(const LedgerRecord& record);
    // Hands the table over; the builder is empty afterwards.
    std::shared_ptr<const LedgerTable> finish();

private:
    class Pool;
    quint32 pooled(QByteArrayView text);
    char* textSpace(qsizetype bytes);

    std::unique_ptr<LedgerTable> table_;
    std::unique_ptr<Pool> pool_;
    char* textAt_ = nullptr;  // free space in the last text chunk
    qsizetype textLeft_ = 0;
};
