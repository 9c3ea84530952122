#pragma once

#include "common/ui/PrintLayout.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QWheelEvent;

class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;

// 打印预览 of the free print window. The job is laid out once for the printer and only the page shown is
// drawn, asking the list for that page's rows: a list of any length opens at once and holds no pages.
// 打印 asks for the printer (or a PDF file) and prints through print, which streams the rows page by page.
class PrintPreview : public QDialog {
    Q_OBJECT
public:
    PrintPreview(QPrinter& printer, const PrintLayout::Job& job, std::function<void(QPrinter*)> print,
                 QWidget* parent = nullptr);

    int pageCount() const { return layout_.pages(); }
    int currentPage() const { return page_; }
    void showPage(int page);
    // The page as shown at the given width in pixels: white paper, the printout within its margins.
    QImage pageImage(int page, int width) const;

    // How the page is sized: to the width of the view, whole in the view, or at a zoom of its own (100%: as
    // large as on paper).
    enum class Fit { Width, Page, Zoom };
    Fit fit() const { return fit_; }
    void fitWidth();
    void fitPage();
    // Percent of the size on paper, held between MinZoom and MaxZoom.
    void setZoom(double percent);
    void zoomBy(int steps);
    double zoomPercent() const;
    // The size of the page as drawn in the view.
    QSize shownPageSize() const;

    static constexpr double MinZoom = 10;
    static constexpr double MaxZoom = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void printNow();
    void setFit(Fit fit);
    // The width of the paper at 100% on this screen.
    double paperWidthAtFull() const;
    void layOutPage();
    bool wheel(QWheelEvent* event);

    QPrinter& printer_;
    PrintLayout::Layout layout_;
    std::function<void(QPrinter*)> print_;
    int page_ = 1;
    Fit fit_ = Fit::Width;
    double zoom_ = 100;  // used while fit_ is Zoom
    QScrollArea* scroll_ = nullptr;
    QWidget* view_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pagesLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    mutable QImage shown_;
    mutable int shownPage_ = 0;
};

namespace PrintPreviewTexts {
inline QString pages(int count)
{
    return QStringLiteral("共 %1 页").arg(count);
}
inline QString zoom(double percent)
{
    return QStringLiteral("%1%").arg(qRound(percent));
}
}  // namespace PrintPreviewTexts
