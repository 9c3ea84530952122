#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// BIFF8 workbooks made record by record, for reading tests: what other programs write, which our own writer
// never does.
namespace BiffFixture {

QByteArray record(quint16 type, const QByteArray& body);

// Little-endian pieces of a record body.
class Body {
public:
    Body& u8(quint8 v);
    Body& u16(quint16 v);
    Body& u32(quint32 v);
    Body& f64(double v);
    Body& bytes(const QByteArray& b);
    // XLUnicodeString (16-bit count) or ShortXLUnicodeString (8-bit count); wide when any character needs it.
    Body& text(const QString& s, bool shortCount = false);
    operator QByteArray() const { return b_; }

private:
    QByteArray b_;
};

// The globals an Excel 2007 workbook begins with, up to the sheet list, made in Excel's order: interface and
// protection records, XL9FILE, the fonts (27 in the bank's), 12 formats (custom ones from 164: a date, a time, a date
// and time), 69 XFs (XF 62 a date, 63 a time, 64 a date and time, 65 a two-decimal number), the styles with a STYLEEXT
// after each, USESELFS.
QByteArray excel2007GlobalsHead(int fonts = 27);

struct Sheet {
    QString name;
    QByteArray cells;  // the cell records, between DIMENSIONS and WINDOW2
};

// A whole Workbook stream: head, one BOUNDSHEET per sheet, the strings in an SST, EOF, then the sheets.
QByteArray workbookStream(const QByteArray& globalsHead, const QStringList& strings, const std::vector<Sheet>& sheets);

// Where the Workbook stream sits in its compound file.
enum class Layout {
    Sectors,          // alone, padded to the 4096 bytes that keep it out of the mini stream
    AfterSummary,     // first in the directory, as Excel writes it, but in the mini stream after the summaries
    PastFourthEntry,  // the fifth stream in the directory, after four small streams
};

QByteArray compoundFile(const QByteArray& stream, Layout layout = Layout::Sectors);

// The bank's statement: 6 rows of 9 columns on a sheet named "sheet", with every kind of cell record (and fewer
// fonts in the mini stream), and with an empty type-0 record before the sheet list when asked; its cells as
// import must see them in bankCells().
QByteArray bankWorkbook(Layout layout = Layout::Sectors, bool emptyRecord = true);
std::vector<QStringList> bankCells();

}  // namespace BiffFixture
