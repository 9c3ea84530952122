#pragma once

#include "common/ui/PrintLayout.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPrinter;
class QPushButton;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void printNow();

    QPrinter& printer_;
    PrintLayout::Layout layout_;
    std::function<void(QPrinter*)> print_;
    int page_ = 1;
    QWidget* view_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pagesLabel_ = nullptr;
    mutable QImage shown_;
    mutable int shownPage_ = 0;
};

namespace PrintPreviewTexts {
inline QString pages(int count)
{
    return QStringLiteral("共 %1 页").arg(count);
}
}  // namespace PrintPreviewTexts
