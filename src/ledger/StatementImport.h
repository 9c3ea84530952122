#pragma once

#include "common/GridBatch.h"
#include "common/Money.h"
#include "formats/StatementFile.h"
#include "formats/StatementLayouts.h"
#include "ledger/ImportMemory.h"
#include "ledger/RecordFields.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Database;

// The rules that turn a statement table into rows of the book: which statement it is, what each row means,
// which rows are offered ticked and why the others are not, and storing the ticked rows.
namespace StatementImport {

// Which statement a file is: one of the known layouts, or nullptr for a generic table read by a mapping.
using Layout = StatementLayouts::Layout;
// What the preview calls it: 微信支付账单, 工商银行借记卡账单, 其他表格.
QString sourceName(const Layout* layout);
// What the user's choices for its rows are remembered by: 微信支付, 其他表格.
QString memoryKey(const Layout* layout);

// The columns of the preview and of the store: the fields of a record, in their order.
using Column = RecordFields::Field;
using enum RecordFields::Field;

// Why a row is offered unticked; the first that applies, in this order.
enum class Reason { None, Neutral, Exists, Closed, Refunded, Zero, Status, MaybeDuplicate };
QString reasonText(Reason reason, const QString& status = {});

struct Row {
    int line = 0;       // in the file
    QStringList cells;  // ColumnCount texts; the amount as Money::formatFen in its direction's column, the other empty
    qint64 neutralFen = 0;  // a neutral row's amount, in neither column until the user gives it a direction
    bool ticked = false;
    Reason reason = Reason::None;
    QString status;        // the statement's own status
    QString number;        // the whole transaction number; empty when the statement gives none
    QString counterparty;  // empty where the statement gives none ("/")
    QString goods;
    QString statementCategory;  // the statement's own category (交易分类, 交易类型, 类型, a mapped column)
    QString paymentMethod;      // 零钱, 余额宝, a card; a mapped account column
};

struct Skipped {
    int line = 0;
    QString reason;
};

struct Recognition {
    const Layout* layout = nullptr;
    int headerRow = -1;  // index into the table's rows; -1 for a generic table until it is mapped
    QString error;       // the file cannot be imported at all
};

// From the contents alone: a known layout's header row (and, where it has them, its words in a line above),
// our own export's titles on the first row; any other table needs a mapping. Only the lines above the table
// say what it is: a file that claims to be a WeChat Pay or Alipay statement there but holds no table is refused.
Recognition recognise(const StatementFile::Table& table);

// A first mapping for a generic table from its titles: the title row is the first of the first rows that
// names a date or time, and each column goes by the words of its title.
ImportMapping guessMapping(const StatementFile::Table& table);
// Whether the rows below the title row have a column of dates and a column of amounts, as every statement has;
// a shopping list or a price table has not.
bool looksLikeStatement(const StatementFile::Table& table, int headerRow);

// The time of a statement cell (and of a separate time-of-day cell) as Timestamp text: 2023-03-01 09:05:33,
// 2023/3/1 9:05, 2023年3月1日, 20230301 090533, an Excel serial day number. Empty when it is none of these.
QString timeText(const QString& date, const QString& clock = {});
// A statement amount in fen: a "¥" or "元", thousands separators in their places ("1,234.50"), a sign or
// brackets for a negative amount. None when it is no amount.
std::optional<qint64> amountFen(const QString& text);

// The note of a statement row: "午餐 · 某某餐厅 · 微信 4200001234567890"; an empty part is left out, so that
// the counterparty, where there is one, is the part before the number.
QString noteText(const QString& goods, const QString& counterparty, const QString& source, const QString& number);

// The statement's rows before anything of the book is known: every line below the title row is a row or a
// skipped line. For a generic table the mapping says what the columns mean.
struct Parsed {
    const Layout* layout = nullptr;
    std::vector<Row> rows;
    QList<Skipped> skipped;
    int statedCount = -1;  // the records the statement says it holds (共N笔记录); -1 where it says nothing
    QString error;         // the file is refused (a truncated statement)
};
Parsed parse(const StatementFile::Table& table, const Recognition& recognition, const ImportMapping* mapping = nullptr);

// What the book already holds that matters for these rows, from one pass over its records.
struct BookFacts {
    QSet<QString> numbers;                     // the rows' transaction numbers found whole in a note
    QSet<QString> equalRecords;                // keys (time, income, expense) of rows without a number
    QHash<QString, QString> latestCategories;  // counterparty → the category of its most recent record
    bool ok = true;
    QString error;
};
BookFacts scanBook(Database& db, qint64 bookId, const std::vector<Row>& rows);
QString recordKey(const QString& time, qint64 incomeFen, qint64 expenseFen);

// The option lists the rows are resolved against.
struct Lists {
    QStringList categories;
    QStringList accounts;
};

// Fills category, account and handler of each row and ticks it or gives its reason.
void resolve(const Layout* layout, std::vector<Row>& rows, const BookFacts& facts, const Lists& lists,
             const ImportMemory& memory);

// Remembers a category the user gave a row in the preview, for its statement category and its counterparty.
void rememberCategory(ImportMemory& memory, const QString& memoryKey, const Row& row, const QString& category);

// The preview of one file: read, recognised, parsed, resolved.
struct Preview {
    QString fileName;
    const Layout* layout = nullptr;
    std::vector<Row> rows;
    QList<Skipped> skipped;
    // What the statement says it holds: a summary to show beside the rows read, never a check, as the user may
    // have deleted rows. -1 where it says nothing.
    int statedCount = -1;
    QStringList titleRow;  // a generic table: the mapped title row, to remember the mapping by
};
struct PreviewResult {
    std::optional<Preview> preview;
    bool needsMapping = false;  // a generic table without a usable mapping: ask for one
    ImportMapping mapping;      // the remembered or guessed mapping, for the user to confirm
    QString error;
};
// A usable mapping reads the table as a generic one, even a known statement (the user changed its columns).
PreviewResult preview(const StatementFile::Table& table, Database& db, qint64 bookId, const Lists& lists,
                      const ImportMemory& memory, const ImportMapping* mapping = nullptr);

// The ticked rows of one file as the preview holds them.
struct FileBatch {
    QString fileName;
    QList<int> gridRows;      // the row each has in the preview, from 0, for messages
    QList<QStringList> rows;  // ColumnCount texts
};

struct Check {
    bool ok = true;
    QString message;  // the first bad cell, by grid row and column
    int gridRow = -1;
    int column = -1;
};
// The shared batch checks, and a time each row must have.
Check check(const QList<FileBatch>& files);
// Rows without a category, for the question before importing them.
int withoutCategory(const QList<FileBatch>& files);

struct Stored {
    bool ok = false;
    QString error;
    QStringList logContents;  // one per file that had rows: "共 N 笔，+…元，-…元，来自 file"
    int count = 0;
};
// Checks, then stores every row of every file in one transaction: all or nothing.
Stored store(Database& db, qint64 bookId, const QList<FileBatch>& files);
QString logContent(int count, const Money::Total& income, const Money::Total& expense, const QString& fileName);
inline const QString LogItem = QStringLiteral("导入账单");

}  // namespace StatementImport
