#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// A statement file read as a table: rows of cell texts, each with the line (CSV) or row (workbook) it stands
// on, so that every message can name it. Which statement it is, and what its rows mean, is decided elsewhere.
namespace StatementFile {

enum class Format { Csv, Xls, Xlsx };
enum class Encoding { Auto, Utf8, Gb18030 };

struct Row {
    int line = 0;  // from 1: the line a CSV record begins on, or the workbook row
    QStringList cells;
};

struct Table {
    QString fileName;  // the file's name without its folder, as messages show it
    Format format = Format::Csv;
    Encoding encoding = Encoding::Utf8;  // CSV: the encoding it was read in; workbooks: Utf8
    std::vector<Row> rows;
};

struct Result {
    std::optional<Table> table;
    QString error;  // for the user, naming the file (and the line where there is one); empty on success
};

// Limits that keep a hostile or huge file from exhausting memory.
inline constexpr qint64 MaxFileBytes = qint64(512) << 20;
inline constexpr qint64 MaxPartBytes = qint64(768) << 20;  // what one part of an XLSX may inflate to
inline constexpr qint64 MaxCells = 24'000'000;
inline constexpr int MaxColumns = 1024;

// Called now and then with the bytes done and the bytes in all; false cancels the read.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// The format from the first bytes, never from the name: a zip is XLSX, a compound file XLS, anything else CSV.
Format sniff(const QByteArray& head);

// Reads any of the three formats. The encoding applies to CSV only; Auto tells UTF-8 (with or without its
// mark) from GB18030. A file that changes while it is read is refused.
Result read(const QString& path, Encoding encoding = Encoding::Auto, const Progress& progress = {});

// CSV text as RFC 4180 has it: quoted fields hold commas, doubled quotes and line breaks; CR LF, LF or CR end a
// record. A quote ends a field only before a comma or a line end (blanks may come between); any other quote
// leaves the field unclosed, and the file is refused with the line where the field began. The encoding must hold for
// every line: a UTF-8 mark in front of other text, or text that changes encoding part-way, is refused with the line
// where it happens.
Result readCsv(const QByteArray& bytes, const QString& fileName, Encoding encoding = Encoding::Auto);
// maxPartBytes: what any part may inflate to (smaller in tests).
Result readXlsx(const QString& path, const Progress& progress = {}, qint64 maxPartBytes = MaxPartBytes);
// Sheet 1, and any further sheet that begins with the same first row (a long table split over sheets).
Result readXls(const QString& path);

// The text of a number cell: the value as a spreadsheet shows it in General format (15 significant digits),
// without an exponent: 12.5, 100, -0.3.
QString numberText(double value);
// An Excel serial day number (days since 1899-12-30; the fraction is the time of day) as Timestamp text, or a
// date or a time alone; empty outside the years 1900 to 9999.
QString serialDateText(double serial, bool date1904 = false, bool withDate = true, bool withTime = true);
// Whether a number format (built-in id, or a custom one's code) shows a date, a time or both.
bool isDateFormat(int id, const QString& code, bool* withDate, bool* withTime);
// A number cell's text in a workbook: serialDateText under a date format (with the time whenever there is
// one), numberText otherwise.
QString formattedNumberText(double value, int formatId, const QString& formatCode, bool date1904);

}  // namespace StatementFile
