#include "common/ui/PrintPreview.h"

#include "common/ui/Icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

QRectF printableArea(QPrinter& printer)
{
    return QRectF(0, 0, printer.width(), printer.height());
}

}  // namespace

PrintPreview::PrintPreview(QPrinter& printer, const PrintLayout::Job& job, std::function<void(QPrinter*)> print,
                           QWidget* parent)
    : QDialog(parent), printer_(printer), layout_(printer, printableArea(printer), job), print_(std::move(print))
{
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowIcon(Icons::app());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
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
    pageBox_->setKeyboardTracking(false);
    pagesLabel_ = new QLabel(PrintPreviewTexts::pages(layout_.pages()), this);
    pagesLabel_->setObjectName(QStringLiteral("页数"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{first, previous, pageBox_, pagesLabel_, next, last})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(printButton);
    bar->addWidget(close);

    view_ = new QWidget(this);
    view_->setObjectName(QStringLiteral("页面"));
    view_->setMinimumSize(300, 300);
    view_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(view_, 1);
    resize(720, 860);

    connect(first, &QPushButton::clicked, this, [this] { showPage(1); });
    connect(previous, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(layout_.pages()); });
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) { showPage(page); });
    connect(printButton, &QPushButton::clicked, this, &PrintPreview::printNow);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void PrintPreview::showPage(int page)
{
    page = std::clamp(page, 1, layout_.pages());
    if (page == page_)
        return;
    page_ = page;
    pageBox_->setValue(page);
    view_->update();
}

QImage PrintPreview::pageImage(int page, int width) const
{
    const int dpi = printer_.resolution();
    const QRectF paper = printer_.pageLayout().fullRectPixels(dpi);
    const QRectF printable = printer_.pageLayout().paintRectPixels(dpi);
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
    painter.scale(scale, scale);
    painter.translate(printable.topLeft() - paper.topLeft());
    layout_.drawPage(painter, page);
    return image;
}

bool PrintPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter p(view_);
        p.fillRect(view_->rect(), QColor(128, 128, 128));
        const QRectF paper = printer_.pageLayout().fullRectPixels(printer_.resolution());
        const double fit = std::min((view_->width() - 20) / paper.width(), (view_->height() - 20) / paper.height());
        const int width = std::max(1, int(paper.width() * fit));
        if (shownPage_ != page_ || shown_.width() != width) {
            shown_ = pageImage(page_, width);
            shownPage_ = page_;
        }
        p.drawImage(QPoint((view_->width() - shown_.width()) / 2, (view_->height() - shown_.height()) / 2), shown_);
        return true;
    }
    case QEvent::Wheel:
        showPage(page_ + (static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 ? 1 : -1));
        return true;
    default:
        return false;
    }
}

void PrintPreview::printNow()
{
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    print_(&printer_);
    accept();
}
