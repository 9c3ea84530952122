#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The statements we read without asking the user: how each is recognised and what its columns mean. Adding a
// source is adding an entry here (and its fixture in the tests); the reading itself is the same for all.
namespace StatementLayouts {

// How a row's direction is told.
enum class Direction {
    Words,       // a direction column: its first word is one of incomeWords or expenseWords, anything else neutral
    Signed,      // one amount column: negative is money going out
    CardSigned,  // a credit card's one amount column: positive is spending, negative a repayment or refund
    TwoColumns,  // separate income and expense columns
};

// A field is found by the titles it may have, the first found wins; a field of several titles (the note) joins
// the cells of all it finds.
struct Layout {
    QString id;              // what the user's choices for it are remembered by; never changes
    QString name;            // what the preview shows: 工商银行借记卡账单
    QString numberWord;      // put before the statement's transaction number in a note: 微信 4200…
    QStringList header;      // the titles its header row holds, all of them
    QStringList titleWords;  // one of them stands in a line above the header (where headers alone are alike)
    QString claimName;       // a line above the table that holds one of claims says the file is this source
    QStringList claims;

    QStringList time;
    QStringList clock;      // the time of day in a column of its own
    QStringList laterTime;  // where the time cell is empty (a repayment without a 交易日)
    QStringList amount;
    QStringList income;
    QStringList expense;
    QStringList direction;
    QStringList counterparty;  // the first filled of these
    QStringList goods;         // all filled of these, joined by a blank
    QStringList type;          // the statement's own category
    QStringList method;        // the payment method or card
    QStringList status;
    QStringList number;
    QStringList refund;      // an amount refunded, in a column of its own
    QStringList fundStatus;  // 资金转移 there makes a row neutral
    QStringList handler;     // our own export's 经手人
    Direction rule = Direction::Signed;
    QStringList incomeWords;
    QStringList expenseWords;
    bool refundNotes = false;    // amounts may carry a refund note: "131.77(已退款89.84)"
    bool yearFromTitle = false;  // days without a year ("12/29") take it from "2024年01月" above the header
    // Our own export: its first row is exactly its header, and its cells are a record's fields as they are
    // (type the category, method the account, goods the whole note).
    bool ownExport = false;
};

// Every known layout, most particular first.
const std::vector<Layout>& all();
// The layout whose id is given; nullptr for none.
const Layout* byId(const QString& id);

// The name and memory id of a table read by a mapping the user gives.
inline const QString OtherName = QStringLiteral("其他表格");
// The word before a generic table's own transaction numbers.
inline const QString OtherNumberWord = QStringLiteral("流水号");

}  // namespace StatementLayouts
