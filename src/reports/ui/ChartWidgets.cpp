#include "reports/ui/ChartWidgets.h"

#include "common/Money.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Charts {

namespace {

constexpr double BarDepth = 8;
constexpr double Margin = 10;
const QColor GridColor(0xdd, 0xdd, 0xdd);
const QColor AxisColor(0x55, 0x55, 0x55);
const QColor TextColor(0x33, 0x33, 0x33);

double clampedRatio(double value, double maximum)
{
    if (!(maximum > 0) || !(value > 0))
        return 0;
    return std::min(1.0, value / maximum);
}

// Legend entries in a row from the right edge of rect, colour square then name.
void paintLegendRow(QPainter& painter, const QRectF& rect, const QStringList& names)
{
    const QFontMetricsF fm(painter.font());
    double x = rect.right();
    for (int i = int(names.size()) - 1; i >= 0; --i) {
        const double textWidth = fm.horizontalAdvance(names[i]);
        x -= textWidth;
        painter.setPen(TextColor);
        painter.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         names[i]);
        const double box = fm.height() * 0.7;
        x -= box + 4;
        painter.fillRect(QRectF(x, rect.center().y() - box / 2, box, box), seriesColor(i));
        x -= 14;
    }
}

}  // namespace

QString valueLabel(const QString& labelTemplate, double value)
{
    QString text = labelTemplate;
    return text.replace(QStringLiteral("${v}"), Money::format(value));
}

QColor seriesColor(int i)
{
    // Income first, expense second, then a palette that stays apart from both for pie slices.
    static const QColor palette[] = {
        QColor(0xd9, 0x48, 0x3b), QColor(0x2f, 0x7e, 0xd8), QColor(0x3c, 0xa5, 0x5c), QColor(0xf2, 0xa5, 0x2b),
        QColor(0x8e, 0x5e, 0xc9), QColor(0x1f, 0xb5, 0xb8), QColor(0xe0, 0x6c, 0xa8), QColor(0x8c, 0x6d, 0x46),
        QColor(0x9e, 0xb8, 0x2f), QColor(0x5a, 0x6b, 0x8c), QColor(0xf0, 0x7e, 0x4f), QColor(0x4f, 0xa3, 0xe0),
    };
    constexpr int count = int(std::size(palette));
    const QColor base = palette[((i % count) + count) % count];
    // Past the palette, the same hues a little darker, so neighbours never look alike.
    return (i / count) % 2 ? base.darker(130) : base;
}

// ---- AxisChart

AxisChart::AxisChart(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AxisChart::setLabels(const QStringList& labels)
{
    labels_ = labels;
    update();
}

void AxisChart::setSeriesCount(int count)
{
    series_.resize(std::max(0, count));
    update();
}

void AxisChart::setSeries(int index, const std::vector<double>& values)
{
    if (index < 0)
        return;
    if (index >= int(series_.size()))
        series_.resize(index + 1);
    series_[index] = values;
    update();
}

void AxisChart::setSeriesNames(const QStringList& names)
{
    names_ = names;
    update();
}

void AxisChart::setMaximum(double maximum)
{
    maximum_ = maximum;
    update();
}

void AxisChart::setSteps(int steps)
{
    steps_ = std::max(1, steps);
    update();
}

void AxisChart::setUnit(const QString& unit)
{
    unit_ = unit;
    update();
}

void AxisChart::setLabelTemplate(const QString& labelTemplate)
{
    labelTemplate_ = labelTemplate;
    update();
}

double AxisChart::value(int series, int label) const
{
    if (series < 0 || series >= int(series_.size()) || label < 0 || label >= int(series_[series].size()))
        return 0;
    return series_[series][label];
}

QRectF AxisChart::plotArea(const QRect& rect) const
{
    const QFontMetricsF fm(font());
    double tickWidth = fm.horizontalAdvance(unit_);
    for (int s = 0; s <= steps_; ++s)
        tickWidth = std::max(tickWidth, fm.horizontalAdvance(Money::format(maximum_ * s / steps_)));
    const double left = rect.left() + Margin + tickWidth + 6;
    // The legend row, then the unit above the axis, then room for the labels of the tallest figures.
    const double top = rect.top() + Margin + fm.height() * 3 + depth();
    const double right = rect.left() + rect.width() - Margin - depth();
    const double bottom = rect.top() + rect.height() - Margin - fm.height() - 4;
    return QRectF(QPointF(left, top), QPointF(std::max(left + 1, right), std::max(top + 1, bottom)));
}

double AxisChart::valueHeight(double value, const QRectF& plot) const
{
    return clampedRatio(value, maximum_) * plot.height();
}

QRectF AxisChart::slot(int i, const QRectF& plot) const
{
    const double width = plot.width() / std::max<qsizetype>(1, labels_.size());
    return QRectF(plot.left() + i * width, plot.top(), width, plot.height());
}

void AxisChart::paintValueLabel(QPainter& painter, int series, const QPointF& anchor, double width,
                                const QString& text) const
{
    const QFontMetricsF fm(painter.font());
    const double textWidth = fm.horizontalAdvance(text);
    painter.setPen(seriesColor(series).darker(150));
    if (textWidth <= width + 4) {
        painter.drawText(
            QRectF(anchor.x() - textWidth / 2 - 2, anchor.y() - fm.height() - 1, textWidth + 4, fm.height()),
            Qt::AlignCenter, text);
        return;
    }
    // Too wide for its bar: written upwards instead, so that neighbours do not overlap.
    painter.save();
    painter.translate(anchor.x() + fm.ascent() / 2 - fm.descent(), anchor.y() - 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

void AxisChart::paint(QPainter& painter, const QRect& rect) const
{
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect, Qt::white);
    const QFontMetricsF fm(font());
    const QRectF plot = plotArea(rect);
    const double d = depth();

    // Grid and value axis.
    for (int s = 0; s <= steps_; ++s) {
        const double y = plot.bottom() - plot.height() * s / steps_;
        painter.setPen(QPen(GridColor, 1));
        if (d > 0) {
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.left() + d, y - d));
            painter.drawLine(QPointF(plot.left() + d, y - d), QPointF(plot.right() + d, y - d));
        } else if (s > 0) {
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter.setPen(TextColor);
        const QString tick = Money::format(maximum_ * s / steps_);
        painter.drawText(QRectF(rect.left(), y - fm.height() / 2, plot.left() - rect.left() - 6, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tick);
    }
    painter.setPen(TextColor);
    painter.drawText(
        QRectF(rect.left(), plot.top() - d - fm.height() * 1.6, plot.left() - rect.left() - 6, fm.height()),
        Qt::AlignRight | Qt::AlignVCenter, unit_);

    // Category labels; when they crowd, every n-th.
    double widest = 0;
    for (const QString& label : labels_)
        widest = std::max(widest, fm.horizontalAdvance(label));
    const double slotWidth = slot(0, plot).width();
    const int every = slotWidth > 0 ? std::max(1, int(std::ceil((widest + 4) / slotWidth))) : 1;
    for (int i = 0; i < labels_.size(); i += every) {
        const QRectF s = slot(i, plot);
        painter.drawText(QRectF(s.center().x() - widest, plot.bottom() + 4, widest * 2, fm.height()),
                         Qt::AlignHCenter | Qt::AlignTop, labels_[i]);
    }

    paintFigures(painter, plot);

    painter.setPen(QPen(AxisColor, 1));
    painter.drawLine(plot.bottomLeft(), plot.topLeft() - QPointF(0, d));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight() + QPointF(d, 0));

    paintLegendRow(painter, QRectF(rect.left(), rect.top() + Margin, rect.width() - Margin, fm.height()), names_);
    painter.restore();
}

void AxisChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}

// ---- BarChart

BarChart::BarChart(QWidget* parent) : AxisChart(parent) {}

void BarChart::setThreeDimensional(bool on)
{
    threeD_ = on;
    update();
}

double BarChart::depth() const
{
    return threeD_ ? BarDepth : 0;
}

QRectF BarChart::barRect(int series, int label, const QRect& rect) const
{
    return barRect(series, label, plotArea(rect));
}

QRectF BarChart::barRect(int series, int label, const QRectF& plot) const
{
    const QRectF s = slot(label, plot);
    const int count = std::max(1, seriesCount());
    const double group = s.width() * 0.7;
    const double width = group / count;
    const double left = s.left() + (s.width() - group) / 2 + series * width;
    const double height = valueHeight(value(series, label), plot);
    return QRectF(left, plot.bottom() - height, width, height);
}

void BarChart::paintFigures(QPainter& painter, const QRectF& plot) const
{
    const int count = int(labels().size());
    painter.setRenderHint(QPainter::Antialiasing, threeD_);
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < seriesCount(); ++s) {
            const QRectF bar = barRect(s, i, plot);
            if (bar.height() <= 0)
                continue;
            const QColor color = seriesColor(s);
            painter.fillRect(bar, color);
            if (!threeD_)
                continue;
            const double d = std::min(BarDepth, bar.width() * 0.6);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color.lighter(125));
            painter.drawPolygon(QPolygonF{bar.topLeft(), bar.topLeft() + QPointF(d, -d),
                                          bar.topRight() + QPointF(d, -d), bar.topRight()});
            painter.setBrush(color.darker(135));
            painter.drawPolygon(QPolygonF{bar.topRight(), bar.topRight() + QPointF(d, -d),
                                          bar.bottomRight() + QPointF(d, -d), bar.bottomRight()});
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < seriesCount(); ++s) {
            const double v = value(s, i);
            if (v == 0)
                continue;
            const QRectF bar = barRect(s, i, plot);
            const double lift = threeD_ ? std::min(BarDepth, bar.width() * 0.6) : 0;
            paintValueLabel(painter, s, QPointF(bar.center().x() + lift / 2, bar.top() - lift), bar.width(),
                            valueLabel(labelTemplate(), v));
        }
    }
}

// ---- CurveChart

CurveChart::CurveChart(QWidget* parent) : AxisChart(parent) {}

QPointF CurveChart::point(int series, int label, const QRect& rect) const
{
    return point(series, label, plotArea(rect));
}

QPointF CurveChart::point(int series, int label, const QRectF& plot) const
{
    return QPointF(slot(label, plot).center().x(), plot.bottom() - valueHeight(value(series, label), plot));
}

void CurveChart::paintFigures(QPainter& painter, const QRectF& plot) const
{
    const int count = int(labels().size());
    for (int s = 0; s < seriesCount(); ++s) {
        QPolygonF line;
        for (int i = 0; i < count; ++i)
            line << point(s, i, plot);
        painter.setPen(QPen(seriesColor(s), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        painter.setBrush(seriesColor(s));
        for (const QPointF& p : std::as_const(line))
            painter.drawEllipse(p, 3, 3);
    }
    const double width = slot(0, plot).width();
    for (int s = 0; s < seriesCount(); ++s) {
        for (int i = 0; i < count; ++i) {
            const double v = value(s, i);
            if (v != 0)
                paintValueLabel(painter, s, point(s, i, plot) - QPointF(0, 4), width, valueLabel(labelTemplate(), v));
        }
    }
}

// ---- PieChart

PieChart::PieChart(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PieChart::setSlices(std::vector<Slice> slices)
{
    slices_ = std::move(slices);
    update();
}

void PieChart::setThreeDimensional(bool on)
{
    threeD_ = on;
    update();
}

void PieChart::setUnit(const QString& unit)
{
    unit_ = unit;
    update();
}

void PieChart::setLabelTemplate(const QString& labelTemplate)
{
    labelTemplate_ = labelTemplate;
    update();
}

QRectF PieChart::pieRect(const QRect& rect) const
{
    // The legend takes the right third.
    const QRectF area(rect.left() + 16, rect.top() + 16, rect.width() * 2.0 / 3 - 32, rect.height() - 32);
    if (area.width() <= 0 || area.height() <= 0)
        return QRectF(area.topLeft(), QSizeF(0, 0));
    if (!threeD_) {
        const double side = std::min(area.width(), area.height());
        return QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    }
    // A tilted disc: half as high as wide, with a rim a tenth of its width.
    const double width = std::min(area.width(), area.height() / 0.6);
    const double height = width * 0.5;
    const double rim = width * 0.1;
    return QRectF(area.center().x() - width / 2, area.center().y() - (height + rim) / 2, width, height);
}

double PieChart::pieDepth(const QRectF& top) const
{
    return threeD_ ? top.width() * 0.1 : 0;
}

std::pair<int, int> PieChart::sliceAngles(int i) const
{
    double total = 0;
    double before = 0;
    for (int k = 0; k < int(slices_.size()); ++k) {
        const double v = std::max(0.0, slices_[k].value);
        if (k < i)
            before += v;
        total += v;
    }
    if (i < 0 || i >= int(slices_.size()) || !(total > 0))
        return {90 * 16, 0};
    // Clockwise from 12 o'clock; each edge rounded from the running sum, so the spans close the circle exactly.
    const double self = std::max(0.0, slices_[i].value);
    const int start = 90 * 16 - int(std::lround(before / total * 5760));
    const int end = 90 * 16 - int(std::lround((before + self) / total * 5760));
    return {start, end - start};
}

void PieChart::paint(QPainter& painter, const QRect& rect) const
{
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect, Qt::white);
    const QFontMetricsF fm(font());
    const QRectF top = pieRect(rect);
    const double rim = pieDepth(top);
    const int count = int(slices_.size());

    if (top.width() > 0) {
        painter.setPen(Qt::NoPen);
        for (double k = rim; k > 0; k -= 1) {
            for (int i = 0; i < count; ++i) {
                const auto [start, span] = sliceAngles(i);
                if (span == 0)
                    continue;
                painter.setBrush(seriesColor(i).darker(140));
                painter.drawPie(top.translated(0, k), start, span);
            }
        }
        painter.setPen(QPen(Qt::white, 1));
        bool drawn = false;
        for (int i = 0; i < count; ++i) {
            const auto [start, span] = sliceAngles(i);
            if (span == 0)
                continue;
            painter.setBrush(seriesColor(i));
            painter.drawPie(top, start, span);
            drawn = true;
        }
        if (!drawn) {
            painter.setPen(QPen(GridColor, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(top);
        }
        // Shares on the slices wide enough to hold them.
        painter.setPen(Qt::white);
        for (int i = 0; i < count; ++i) {
            const auto [start, span] = sliceAngles(i);
            if (slices_[i].share.isEmpty() || std::abs(span) < 18 * 16)
                continue;
            const double middle = (start + span / 2.0) / 16.0 * std::numbers::pi / 180.0;
            const QPointF at(top.center().x() + top.width() / 2 * 0.62 * std::cos(middle),
                             top.center().y() - top.height() / 2 * 0.62 * std::sin(middle));
            painter.drawText(QRectF(at.x() - 40, at.y() - fm.height() / 2, 80, fm.height()), Qt::AlignCenter,
                             slices_[i].share);
        }
    }

    // The legend: label, value with its unit, share.
    const double left = rect.left() + rect.width() * 2.0 / 3;
    const double lineHeight = fm.height() + 6;
    const int fits = std::max(0, int((rect.height() - 32) / lineHeight));
    double y = rect.top() + 16;
    for (int i = 0; i < count && i < fits; ++i, y += lineHeight) {
        const Slice& s = slices_[i];
        QString text = s.label;
        if (i == fits - 1 && count > fits)
            text = QStringLiteral("……");
        else if (!s.share.isEmpty())
            text += QStringLiteral("  ") + valueLabel(labelTemplate_, s.value) + unit_ + QStringLiteral("  ") + s.share;
        const double box = fm.height() * 0.7;
        if (i != fits - 1 || count <= fits)
            painter.fillRect(QRectF(left, y + (fm.height() - box) / 2, box, box), seriesColor(i));
        painter.setPen(TextColor);
        const QRectF textRect(left + box + 6, y, rect.right() - left - box - 16, fm.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(text, Qt::ElideRight, textRect.width()));
    }
    painter.restore();
}

void PieChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}

}  // namespace Charts
