#pragma once

#include "formats/TableExport.h"
#include "ledger/PrintPageSettings.h"

#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QRectF>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// The printout of the free print window: a ruled table of the chosen columns under a title, drawn with a
// QPainter alone, so the preview, the printer, PDF files and tests take one path.
//
// Units: 行高 is in tenths of a millimetre, 字体大小 and the title font in points. Rows per page wins over the
// row height: when that many rows of that height do not fit, the rows get lower, and the text shrinks with
// them so it never spills into the next row.
namespace PrintLayout {

// Points of the table text when 字体大小 is empty (五号).
inline constexpr double StandardFontSize = 10.5;
inline constexpr double MarginMillimetres = 10;

// The paper of 纸型: 0 A3, 1 A4, 2 A5, 3 B4, 4 B5, 5 四开, 6 十六开, 7 三十二开; out of range gives A4.
QPageSize paperSize(int paper);
// Paper, orientation (0 portrait, 1 landscape) and margins of the settings.
QPageLayout pageLayout(const PrintPageSettings& settings);
// 字体 as "face,points"; a text that does not split into a face and a positive size gives 黑体 22.
QFont titleFont(const QString& text);

struct Job {
    ExportTable table;   // the listed rows as the list shows them
    QList<int> columns;  // the printed columns, indexes into table.titles, in print order
    PrintPageSettings settings;
};

// One page per rowsPerPage rows, and one page for an empty list (title and header).
int pageCount(const Job& job);

// The job laid out once for a device (its resolution and printable area pageRect), after which any page is
// drawn on its own, asking the table for that page's rows only: the preview draws the pages it shows.
class Layout {
public:
    Layout(QPaintDevice& device, const QRectF& pageRect, Job job);
    int pages() const;
    // Page from 1, on a painter whose device has the resolution the layout was made for (the painter may
    // scale); a page out of range draws nothing.
    void drawPage(QPainter& painter, int page) const;

private:
    struct Data;
    std::shared_ptr<const Data> d_;
};

// Draws the pages on a painter already active on its device: every page, or those of ranges when it is not
// empty (numbered from 1; the page numbers printed stay those of the whole printout). pageRect is the printable
// area in the painter's coordinates. newPage() moves on to the next page and answers false when the device
// cannot, which ends the drawing. Returns the pages drawn.
int paint(QPainter& painter, const QRectF& pageRect, const Job& job, const std::function<bool()>& newPage,
          const QPageRanges& ranges = {});

// Paints the job on a printer or PDF writer in the page layout and page ranges the device has now (the
// preview and the print dialog may have changed them). Returns the pages drawn, 0 when the device could not be
// opened. A printer that writes a PDF file gets its text layer corrected afterwards, so that searching and
// copying find what was printed (see PdfTextLayer).
int print(QPagedPaintDevice& device, const Job& job);

}  // namespace PrintLayout
