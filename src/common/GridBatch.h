#pragma once

#include "common/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

// A batch typed into an entry grid, checked before anything of it is stored: which rows hold an entry, their
// texts trimmed and their amounts in fen, or the first cell that keeps the batch from being stored.
namespace GridBatch {

struct Column {
    QString name;           // the header, as messages name the column
    bool amount = false;    // parsed into fen by Money::parse; empty means 0
    bool required = false;  // a row that holds an entry must fill this cell
    QStringList allowed;    // when not empty, the only texts the cell may hold
};

enum class Problem { None, NotAnAmount, Missing, NotAllowed };

struct Row {
    int gridRow = -1;   // from 0
    QStringList texts;  // each cell trimmed, one per column
    QList<qint64> fen;  // one per column: the amount, 0 in other columns
};

struct Result {
    QList<Row> rows;  // the rows that hold an entry, top to bottom
    int badRow = -1;  // the first bad cell, row by row and left to right
    int badColumn = -1;
    Problem problem = Problem::None;

    bool ok() const { return problem == Problem::None; }
    Money::Total sum(int column) const;
};

// A row holds an entry when any of its cells holds more than blanks.
bool hasEntry(const QStringList& cells);

// One row checked whether or not it holds an entry, as the fields of an edit window are; on success the result
// holds exactly that row. A missing cell counts as empty.
Result checkRow(const QStringList& cells, const QList<Column>& columns, int gridRow = 0);

// Every row of the grid; rows without an entry are skipped.
Result check(const QList<QStringList>& rows, const QList<Column>& columns);

// "第3行的“收入”不是有效的金额，请改正后再保存。" for the grid row 2 (counted from 0).
// action: what the user does once it is put right (保存 in the entry grids, 导入 for a statement).
QString notAnAmountMessage(int gridRow, const QString& column, const QString& action = QStringLiteral("保存"));

}  // namespace GridBatch
