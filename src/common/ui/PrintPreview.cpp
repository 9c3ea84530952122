/*
 * A print-preview dialog that lays the job out once for the given printer and renders only the
 * page in view into an image, which is cached by page number and width. The toolbar's page buttons
 * and spin box go through showPage, and its fit and zoom buttons go through setFit. Every size
 * change ends in layOutPage, which fixes the view widget's size from shownPageSize and schedules a
 * repaint. eventFilter watches the scroll area, its viewport and the view: resizes re-fit the
 * page, wheel events scroll, turn the page or zoom with Ctrl, and paint events draw the cached
 * image on a grey margin. Printing runs the platform print dialog on the same printer and hands
 * the printer to the caller's print function.
 */
#include "common/ui/PrintPreview.h"

#include "common/ui/Icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// The printer's paint device width and height in device units, placed at the origin, form the area
// the layout fills.
QRectF printableArea(QPrinter& printer)
{
    return QRectF(0, 0, printer.width(), printer.height());
}

}  // namespace

// layout_ is built in the initializer list, after printer_, so the page count is known before the
// spin box range is set below.
PrintPreview::PrintPreview(QPrinter& printer, const PrintLayout::Job& job, std::function<void(QPrinter*)> print,
                           QWidget* parent)
    : QDialog(parent), printer_(printer), layout_(printer, printableArea(printer), job), print_(std::move(print))
{
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowIcon(Icons::app());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Auto-default is off so that pressing Enter, for example in the page box, does not press one
    // of these buttons through the dialog's default-button handling.
    const auto button = [this](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* first = button(QStringLiteral("首页"), QStringLiteral("首页"));
    QPushButton* previous = button(QStringLiteral("上一页"), QStringLiteral("上一页"));
    QPushButton* next = button(QStringLiteral("下一页"), QStringLiteral("下一页"));
    QPushButton* last = button(QStringLiteral("末页"), QStringLiteral("末页"));
    QPushButton* printButton = button(QStringLiteral("打印(&P)"), QStringLiteral("打印"));
    QPushButton* close = button(QStringLiteral("关闭(&E)"), QStringLiteral("关闭"));
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName(QStringLiteral("页码"));
    pageBox_->setRange(1, layout_.pages());
    // valueChanged fires only when editing ends. Typing "12" therefore goes straight to page 12
    // instead of passing through page 1.
    pageBox_->setKeyboardTracking(false);
    pagesLabel_ = new QLabel(PrintPreviewTexts::pages(layout_.pages()), this);
    pagesLabel_->setObjectName(QStringLiteral("页数"));
    QPushButton* width = button(QStringLiteral("适应宽度"), QStringLiteral("适应宽度"));
    QPushButton* whole = button(QStringLiteral("适应页面"), QStringLiteral("适应页面"));
    QPushButton* full = button(QStringLiteral("100%"), QStringLiteral("100%"));
    zoomLabel_ = new QLabel(this);
    zoomLabel_->setObjectName(QStringLiteral("缩放"));
    zoomLabel_->setToolTip(QStringLiteral("按住 Ctrl 键滚动鼠标滚轮可以放大或缩小"));
    // Wide enough for "200%", the widest text MaxZoom allows, plus 8 px, so the toolbar does not
    // shift as the zoom changes.
    zoomLabel_->setMinimumWidth(zoomLabel_->fontMetrics().horizontalAdvance(QStringLiteral("200%")) + 8);
    zoomLabel_->setAlignment(Qt::AlignCenter);

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{first, previous, pageBox_, pagesLabel_, next, last})
        bar->addWidget(w);
    bar->addSpacing(16);
    for (QWidget* w : std::initializer_list<QWidget*>{width, whole, full, zoomLabel_})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(printButton);
    bar->addWidget(close);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("页面区"));
    scroll_->setBackgroundRole(QPalette::Dark);
    QPalette around = scroll_->palette();
    around.setColor(QPalette::Dark, QColor(128, 128, 128));
    scroll_->setPalette(around);
    scroll_->setAlignment(Qt::AlignCenter);
    // All three widgets report to eventFilter, which tells them apart by the watched object:
    // resizes from the area, wheel events from the viewport and the view, and paints from the
    // view.
    scroll_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("页面"));
    view_->installEventFilter(this);
    // The parentless view is reparented to the scroll area here, which then owns it.
    scroll_->setWidget(view_);
    scroll_->setMinimumSize(300, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);
    // A wide page is read across: as much of the screen as the window may take.
    QSize size(1000, 860);
    // Each dimension is capped at 90% of the screen's free area. With 1366×728 free, the cap is
    // 1229×655, so the window opens at 1000×655.
    if (const QScreen* screen = parent ? parent->screen() : this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);

    connect(width, &QPushButton::clicked, this, &PrintPreview::fitWidth);
    connect(whole, &QPushButton::clicked, this, &PrintPreview::fitPage);
    connect(full, &QPushButton::clicked, this, [this] { setZoom(100); });
    connect(new QShortcut(QKeySequence::ZoomIn, this), &QShortcut::activated, this, [this] { zoomBy(1); });
    // Ctrl+= is a second zoom-in key alongside the platform's ZoomIn sequence.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this), &QShortcut::activated, this,
            [this] { zoomBy(1); });
    connect(new QShortcut(QKeySequence::ZoomOut, this), &QShortcut::activated, this, [this] { zoomBy(-1); });
    connect(first, &QPushButton::clicked, this, [this] { showPage(1); });
    // showPage clamps the number, so Previous on page 1 and Next on the last page do nothing.
    connect(previous, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(layout_.pages()); });
    // When showPage sets the box, this fires again with the page already current, and showPage
    // returns at once.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) { showPage(page); });
    connect(printButton, &QPushButton::clicked, this, &PrintPreview::printNow);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layOutPage();
}

// Only the page number changes here. The paint handler sees that shownPage_ differs from page_ and
// renders the new page.
void PrintPreview::showPage(int page)
{
    page = std::clamp(page, 1, layout_.pages());
    // Returning early also stops the loop between this method and the spin box's valueChanged.
    if (page == page_)
        return;
    page_ = page;
    pageBox_->setValue(page);
    view_->update();
}

void PrintPreview::fitWidth()
{
    setFit(Fit::Width);
}

void PrintPreview::fitPage()
{
    setFit(Fit::Page);
}

void PrintPreview::setZoom(double percent)
{
    // For example, 250 becomes 200 and 5 becomes 10.
    zoom_ = std::clamp(percent, MinZoom, MaxZoom);
    setFit(Fit::Zoom);
}

void PrintPreview::zoomBy(int steps)
{
    // Zooming starts from the percent currently shown, even in a fit mode. A page fitted at 80%
    // goes to 100% with one step up and to 64% with one step down.
    setZoom(zoomPercent() * std::pow(1.25, steps));
}

void PrintPreview::setFit(Fit fit)
{
    fit_ = fit;
    layOutPage();
}

double PrintPreview::paperWidthAtFull() const
{
    // Millimetres: inches come rounded to two places.
    const QRectF paper = printer_.pageLayout().fullRect(QPageLayout::Millimeter);
    // A4 is 210 mm wide; at 96 logical dpi that gives 210 / 25.4 × 96 ≈ 794 px.
    return paper.width() / 25.4 * view_->logicalDpiX();
}

QSize PrintPreview::shownPageSize() const
{
    const QRectF paper = printer_.pageLayout().fullRectPixels(printer_.resolution());
    // The aspect comes from the full paper in printer pixels; the width is then derived from the
    // fit mode.
    const double aspect = paper.height() / paper.width();
    // The view without scroll bars, less the margin around the page.
    const QSize room = scroll_->maximumViewportSize() - QSize(20, 20);
    double width = 0;
    switch (fit_) {
    case Fit::Width:
        width = room.width();
        // A page taller than the view brings a scroll bar that takes some of the width.
        if (width * aspect > room.height())
            width -= scroll_->verticalScrollBar()->sizeHint().width();
        break;
    case Fit::Page:
        // For a 800×600 room and A4 (aspect ≈ 1.414), the width is min(800, 600 / 1.414 ≈ 424.3).
        // The page is then 424 × 600.
        width = std::min<double>(room.width(), room.height() / aspect);
        break;
    case Fit::Zoom:
        width = paperWidthAtFull() * zoom_ / 100;
        break;
    }
    // At least 1 px, so a tiny viewport still gives a valid image and a nonzero percent.
    width = std::max(1.0, width);
    return {int(width), std::max(1, int(std::lround(width * aspect)))};
}

double PrintPreview::zoomPercent() const
{
    // The fit modes have no stored zoom, so the percent is derived from the drawn width. 424 px of
    // a 794 px paper reads as 53%.
    return fit_ == Fit::Zoom ? zoom_ : 100.0 * shownPageSize().width() / paperWidthAtFull();
}

void PrintPreview::layOutPage()
{
    const QSize page = shownPageSize();
    // The 20 px restore the 10 px margin on each side that the paint handler draws. A fixed size
    // larger than the viewport makes the scroll area show its bars.
    view_->setFixedSize(page + QSize(20, 20));
    zoomLabel_->setText(PrintPreviewTexts::zoom(zoomPercent()));
    view_->update();
}

QImage PrintPreview::pageImage(int page, int width) const
{
    const int dpi = printer_.resolution();
    const QRectF paper = printer_.pageLayout().fullRectPixels(dpi);
    const QRectF printable = printer_.pageLayout().paintRectPixels(dpi);
    // For 600 dpi A4 (about 4961 px wide) drawn 794 px wide, the scale is about 0.16.
    const double scale = double(width) / paper.width();
    QImage image(width, std::max(1, int(std::lround(paper.height() * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The printer's resolution, so that fonts in points measure as on paper; the painter scales it all down.
    const int dotsPerMetre = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The scale comes before the translate, so the offset is given in printer pixels. The layout
    // then draws in printable-area coordinates, as it would on the printer.
    painter.scale(scale, scale);
    painter.translate(printable.topLeft() - paper.topLeft());
    layout_.drawPage(painter, page);
    return image;
}

bool PrintPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The room for the page follows the area's size, whichever scroll bars it shows.
    if (watched == scroll_) {
        // In Zoom mode the page keeps its size, so a resize needs no new layout. Returning false
        // lets the area handle the resize itself.
        if (event->type() == QEvent::Resize && fit_ != Fit::Zoom)
            layOutPage();
        return false;
    }
    if (watched == scroll_->viewport())
        return event->type() == QEvent::Wheel && wheel(static_cast<QWheelEvent*>(event));
    if (watched != view_)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter p(view_);
        p.fillRect(view_->rect(), QColor(128, 128, 128));
        // The 20 px are the margin around the page, matching layOutPage.
        const int width = view_->width() - 20;
        // The page is re-rendered only when the page or the width changes. Paints caused by
        // scrolling reuse the cached image.
        if (shownPage_ != page_ || shown_.width() != width) {
            shown_ = pageImage(page_, width);
            shownPage_ = page_;
        }
        p.drawImage(QPoint(10, 10), shown_);
        // Returning true keeps the view's own paint handling from running.
        return true;
    }
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent*>(event));
    default:
        return false;
    }
}

bool PrintPreview::wheel(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement is left to Qt.
    if (delta == 0)
        return false;
    if (event->modifiers() & Qt::ControlModifier) {
        zoomBy(delta > 0 ? 1 : -1);
        return true;
    }
    // The wheel scrolls through a page taller than the view, and past its end turns to the next page.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const bool down = delta < 0;
    // The bar scrolls while there is room to move in the wheel's direction. For one notch (delta
    // 120), 3 scroll lines and a step of 20, it moves up 60 px.
    if (bar->maximum() > 0 && (down ? bar->value() < bar->maximum() : bar->value() > bar->minimum())) {
        bar->setValue(bar->value() - int(delta / 120.0 * QApplication::wheelScrollLines() * bar->singleStep()));
        return true;
    }
    const int before = page_;
    showPage(page_ + (down ? 1 : -1));
    // After turning the page, the new page shows from its top when going down and from its bottom
    // when going up. At the first or last page the bar stays put, but the event is still consumed.
    if (page_ != before)
        bar->setValue(down ? bar->minimum() : bar->maximum());
    return true;
}

void PrintPreview::printNow()
{
    QPrintDialog dialog(&printer_, this);
    // The dialog edits the printer's settings in place. Cancelling leaves the preview open and
    // prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    print_(&printer_);
    // After printing, the preview closes as accepted.
    accept();
}
