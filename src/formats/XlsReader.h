#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Excel 97 (BIFF8) workbooks read without FreeXL, for the files FreeXL cannot open or finds no sheet in. Only
// what import needs: the text of each worksheet's cells, numbers with date formats as dates.
namespace XlsReader {

struct Sheet {
    QString name;
    std::vector<QStringList> rows;  // from row 1, every row up to the last with a cell
};

enum class Status { Ok, Broken, Encrypted, TooBig };

struct Workbook {
    Status status = Status::Broken;
    std::vector<Sheet> sheets;  // worksheets in their order; charts and macro sheets left out
};

// file: the whole compound file. maxCells bounds the cells kept over all sheets.
Workbook read(const QByteArray& file, qint64 maxCells);

}  // namespace XlsReader
