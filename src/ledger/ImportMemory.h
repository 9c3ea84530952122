#pragma once

#include "storage/IniFile.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// What a generic table's columns mean, by column index from 0; -1 where the table has no such column. The
// amount comes from one signed column, from separate income and expense columns, or from an amount column and
// a direction column whose words say which way the money went.
struct ImportMapping {
    int headerRow = -1;  // index of the title row among the table's rows; the rows below it are read
    int time = -1;       // the date, or the date and the time
    int clock = -1;      // the time of day where the table gives it in a column of its own
    int amount = -1;
    int income = -1;
    int expense = -1;
    int direction = -1;
    int category = -1;
    int account = -1;
    int counterparty = -1;
    int note = -1;
    int number = -1;  // the bank's own transaction number, when it has one
    QStringList incomeWords{QStringLiteral("收入"), QStringLiteral("贷"), QStringLiteral("存入"), QStringLiteral("收")};
    QStringList expenseWords{QStringLiteral("支出"), QStringLiteral("借"), QStringLiteral("支取"),
                             QStringLiteral("支")};
    // A credit card's statement: in one signed amount column a positive amount is spending, a negative one a
    // repayment or a refund.
    bool positiveIsExpense = false;

    // A time and a way to the amount.
    bool usable() const;
    bool operator==(const ImportMapping&) const = default;

    // One line of text, and back; nothing from text that is not such a line.
    QString toText() const;
    static std::optional<ImportMapping> fromText(const QString& text);
};

// The choices the user made in earlier imports, kept in import.ini in the data folder beside the other
// settings and shared by all account books, as the option lists are: the category for a statement's own
// category and for a counterparty, the account for a payment method and the handler (each per statement
// kind where the words belong to one statement), a generic table's mapping by its title row, and the size of
// the import window.
class ImportMemory {
public:
    static constexpr auto FileName = "import.ini";

    static ImportMemory read(const QString& dataDir);
    bool write(const QString& dataDir, QString* error = nullptr) const;

    QString categoryForStatementCategory(const QString& kind, const QString& statementCategory) const;
    void setCategoryForStatementCategory(const QString& kind, const QString& statementCategory,
                                         const QString& category);
    QString categoryForCounterparty(const QString& counterparty) const;
    void setCategoryForCounterparty(const QString& counterparty, const QString& category);
    QString account(const QString& kind, const QString& paymentMethod) const;
    void setAccount(const QString& kind, const QString& paymentMethod, const QString& account);
    QString handler(const QString& kind) const;
    void setHandler(const QString& kind, const QString& handler);

    // A generic table's mapping by its title row (the headerRow stored with it is that of the file it came
    // from).
    std::optional<ImportMapping> mapping(const QStringList& titleRow) const;
    void setMapping(const QStringList& titleRow, const ImportMapping& mapping);

    // The size the import window had when it was last closed; invalid before it ever was.
    QSize windowSize() const;
    void setWindowSize(QSize size);

    const IniFile& ini() const { return ini_; }

private:
    void set(const QString& section, const QString& key, const QString& value);
    IniFile ini_;
};
