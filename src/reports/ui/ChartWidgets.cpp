/*
 * Paints bar, curve and pie charts as widgets, working out each layout again from the widget's
 * rect on every call instead of keeping it. Chart sends paint events to paint(painter, rect) and
 * tool-tip events to toolTipAt. AxisChart draws the grid, ticks, category names, value labels,
 * axes and legend, and asks its subclasses for the figures, each label's candidate spots (best
 * first) and the rectangles labels must avoid. PieChart builds its legend, pie rectangle, slice
 * angles and share labels, and calls legend() again from pieRect, sliceLabels, sliceAt and the
 * wheel handler; legendFirst_ is its only scroll state. Setters store a value and call update(),
 * so nothing changes on screen before the next paint event.
 */
#include "reports/ui/ChartWidgets.h"

#include "common/Money.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Charts {

namespace {

// How far the 3D top and side faces of a bar lean up and right, and, through depth(), the room
// plotArea keeps above and to the right for them.
constexpr double BarDepth = 8;
// Also sets the gap between a point and its label (PointRadius + 2) and the 7-pixel square each
// point blocks for labels.
constexpr double PointRadius = 3;
constexpr double Margin = 10;
const QColor GridColor(0xdd, 0xdd, 0xdd);
const QColor AxisColor(0x55, 0x55, 0x55);
const QColor TextColor(0x33, 0x33, 0x33);
// White with alpha 200, so a figure under a label still shows faintly.
const QColor LabelGround(255, 255, 255, 200);

// The negated comparisons also catch NaN. A non-positive maximum or value gives 0, and the result
// is capped at 1: a value of 150 against a maximum of 100 fills the plot's height, and -20 gives
// no height.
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
    // Walks the names from last to first and moves leftwards, so the row ends at the right edge.
    // Each entry takes its text width, then the box plus 4 px, then a 14 px gap before the next.
    // Index i picks seriesColor(i), so entry i matches series i.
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

// Text centred in its spot, written across or upwards.
void paintSpot(QPainter& painter, const ChartLayout::Spot& spot, const QString& text)
{
    if (!spot.upwards) {
        painter.drawText(spot.rect, Qt::AlignCenter, text);
        return;
    }
    // Translating to the bottom-left corner and turning by -90 degrees makes local x run up the
    // screen, so the drawn rect swaps width and height. A spot 14 wide and 60 tall holds a line of
    // text 60 long.
    painter.save();
    painter.translate(spot.rect.bottomLeft());
    painter.rotate(-90);
    painter.drawText(QRectF(0, 0, spot.rect.height(), spot.rect.width()), Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace

QString valueLabel(const QString& labelTemplate, double value)
{
    // Copies the template and replaces every "${v}" with the formatted value. A template without
    // the placeholder comes back unchanged.
    QString text = labelTemplate;
    return text.replace(QStringLiteral("${v}"), Money::format(value));
}

QColor seriesColor(int i)
{
    // Series take palette colours by index directly. The neighbour-distance rule of sliceColors
    // applies only to pie slices.
    return ChartLayout::paletteColor(i);
}

// ---- AxisChart

Chart::Chart(QWidget* parent) : QWidget(parent)
{
    // paint fills its whole rect with white, so Qt does not need to clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Chart::setUnit(const QString& unit)
{
    unit_ = unit;
    update();
}

void Chart::setLabelTemplate(const QString& labelTemplate)
{
    labelTemplate_ = labelTemplate;
    update();
}

void Chart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The widget's own rect is passed in, and all layout is derived from it.
    paint(painter, rect());
}

bool Chart::event(QEvent* event)
{
    // The text is worked out for the exact position of each event. Empty text hides any tip
    // already shown, and the event counts as handled either way.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

AxisChart::AxisChart(QWidget* parent) : Chart(parent) {}

void AxisChart::setLabels(const QStringList& labels)
{
    labels_ = labels;
    update();
}

void AxisChart::setSeriesCount(int count)
{
    // A negative count becomes 0. Existing series are kept, and any added ones start empty.
    series_.resize(std::max(0, count));
    update();
}

void AxisChart::setSeries(int index, const std::vector<double>& values)
{
    // A negative index is ignored, and a higher one grows the list. A vector shorter than the
    // labels reads as 0 past its end, through value().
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
    // At least 1, so the tick fractions maximum_ * s / steps_ never divide by zero.
    steps_ = std::max(1, steps);
    update();
}

double AxisChart::value(int series, int label) const
{
    // Out-of-range series or labels read as 0. Painting and labelling rely on this, so a short
    // series simply draws nothing for the missing labels.
    if (series < 0 || series >= int(series_.size()) || label < 0 || label >= int(series_[series].size()))
        return 0;
    return series_[series][label];
}

QRectF AxisChart::plotArea(const QRect& rect) const
{
    const QFontMetricsF fm(font());
    // The left margin fits the widest tick text, or the unit if that is wider, plus 6 px. With a
    // tick width of 50 the plot starts 66 px in.
    double tickWidth = fm.horizontalAdvance(unit());
    for (int s = 0; s <= steps_; ++s)
        tickWidth = std::max(tickWidth, fm.horizontalAdvance(Money::format(maximum_ * s / steps_)));
    const double left = rect.left() + Margin + tickWidth + 6;
    // The legend row, then the unit above the axis, then room for the labels of the tallest figures.
    const double top = rect.top() + Margin + fm.height() * 3 + depth();
    const double right = rect.left() + rect.width() - Margin - depth();
    const double bottom = rect.top() + rect.height() - Margin - fm.height() - 4;
    // The max calls keep the plot at least 1 px each way in a tiny widget, so slot widths and
    // height ratios stay positive.
    return QRectF(QPointF(left, top), QPointF(std::max(left + 1, right), std::max(top + 1, bottom)));
}

double AxisChart::valueHeight(double value, const QRectF& plot) const
{
    return clampedRatio(value, maximum_) * plot.height();
}

QRectF AxisChart::slot(int i, const QRectF& plot) const
{
    // Every label gets an equal slot. With no labels, the one slot is the whole plot.
    const double width = plot.width() / std::max<qsizetype>(1, labels_.size());
    return QRectF(plot.left() + i * width, plot.top(), width, plot.height());
}

QRectF AxisChart::labelBounds(const QRect& rect) const
{
    const QFontMetricsF fm(font());
    const QRectF plot = plotArea(rect);
    // Labels may rise above the plot up to just under the legend row, and reach past the plot's
    // right edge up to the margin, where the 3D faces lie.
    return QRectF(QPointF(plot.left(), rect.top() + Margin + fm.height() + 2),
                  QPointF(rect.left() + rect.width() - Margin, plot.bottom()));
}

std::vector<AxisChart::ValueLabel> AxisChart::valueLabels(const QRect& rect) const
{
    const QFontMetricsF fm(font());
    const QRectF plot = plotArea(rect);
    std::vector<ValueLabel> wanted;
    for (int s = 0; s < seriesCount(); ++s) {
        for (int i = 0; i < labels_.size(); ++i) {
            const double v = value(s, i);
            // Zero values get no label. Negative ones do, and the sort uses their magnitude.
            if (v != 0)
                wanted.push_back({s, i, valueLabel(labelTemplate(), v), {}});
        }
    }
    // The larger figures first, so the peaks keep their labels; among equals, left to right.
    std::stable_sort(wanted.begin(), wanted.end(), [this](const ValueLabel& a, const ValueLabel& b) {
        const double va = std::abs(value(a.series, a.label));
        const double vb = std::abs(value(b.series, b.label));
        if (va != vb)
            return va > vb;
        // Ties go to the earlier label, and then to the earlier series.
        return a.label != b.label ? a.label < b.label : a.series < b.series;
    });
    std::vector<ChartLayout::Candidates> candidates;
    for (const ValueLabel& l : wanted)
        candidates.push_back(
            labelSpots(l.series, l.label, QSizeF(fm.horizontalAdvance(l.text) + 4, fm.height()), plot));
    // The figures are obstacles, so no label covers a bar or a point.
    const std::vector<int> chosen = ChartLayout::placeLabels(candidates, labelBounds(rect), figureRects(plot));
    std::vector<ValueLabel> placed;
    for (size_t k = 0; k < wanted.size(); ++k) {
        // -1 from placeLabels drops the label. Otherwise the chosen candidate becomes its spot.
        if (chosen[k] < 0)
            continue;
        ValueLabel l = wanted[k];
        l.spot = candidates[k][chosen[k]];
        placed.push_back(l);
    }
    return placed;
}

QString AxisChart::toolTipAt(const QPoint& pos) const
{
    const QRectF plot = plotArea(rect());
    // Only over the plot horizontally, and at most 24 px below it, where the category names are.
    // There is no limit above the plot.
    if (labels_.isEmpty() || pos.x() < plot.left() || pos.x() >= plot.right() || pos.y() > plot.bottom() + 24)
        return {};
    // The clamp keeps a position that rounds past the last slot on the last label.
    const int i = std::clamp(int((pos.x() - plot.left()) / slot(0, plot).width()), 0, int(labels_.size()) - 1);
    QString text = labels_[i];
    for (int s = 0; s < seriesCount(); ++s) {
        // Series without a name get a numbered default.
        const QString name = s < names_.size() ? names_[s] : QStringLiteral("系列%1").arg(s + 1);
        text += QLatin1Char('\n') + name + QStringLiteral("：") + valueLabel(labelTemplate(), value(s, i)) + unit();
    }
    return text;
}

void AxisChart::paint(QPainter& painter, const QRect& rect) const
{
    // Order matters, as later items draw over earlier ones: ground, grid and ticks, unit, category
    // names, figures, value labels, axes, legend.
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
        // s = 0 is the bottom line and s = steps_ the top one.
        const double y = plot.bottom() - plot.height() * s / steps_;
        painter.setPen(QPen(GridColor, 1));
        // In 3D each grid line runs diagonally from the axis to the back wall, then along the wall
        // shifted by d. A flat chart skips s = 0, since the axis is drawn there.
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
    // The unit sits above the top tick, raised further by the depth.
    painter.drawText(
        QRectF(rect.left(), plot.top() - d - fm.height() * 1.6, plot.left() - rect.left() - 6, fm.height()),
        Qt::AlignRight | Qt::AlignVCenter, unit());

    // Category labels; when they crowd, every n-th.
    double widest = 0;
    for (const QString& label : labels_)
        widest = std::max(widest, fm.horizontalAdvance(label));
    const double slotWidth = slot(0, plot).width();
    // How many slots one name needs: a widest name of 70 in 30 px slots gives ceil(74 / 30) = 3,
    // so every third name is drawn.
    const int every = slotWidth > 0 ? std::max(1, int(std::ceil((widest + 4) / slotWidth))) : 1;
    for (int i = 0; i < labels_.size(); i += every) {
        const QRectF s = slot(i, plot);
        // The rect is twice the widest name and centred on the slot, so any name fits without
        // clipping.
        painter.drawText(QRectF(s.center().x() - widest, plot.bottom() + 4, widest * 2, fm.height()),
                         Qt::AlignHCenter | Qt::AlignTop, labels_[i]);
    }

    paintFigures(painter, plot);
    // Each label in a darker shade of its series, so that labels of two series stay apart, on a light ground so
    // that a line under it does not hide it.
    for (const ValueLabel& l : valueLabels(rect)) {
        painter.fillRect(l.spot.rect, LabelGround);
        painter.setPen(seriesColor(l.series).darker(150));
        paintSpot(painter, l.spot, l.text);
    }

    painter.setPen(QPen(AxisColor, 1));
    // The axes reach up and right by the depth, so they meet the 3D back wall lines.
    painter.drawLine(plot.bottomLeft(), plot.topLeft() - QPointF(0, d));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight() + QPointF(d, 0));

    paintLegendRow(painter, QRectF(rect.left(), rect.top() + Margin, rect.width() - Margin, fm.height()), names_);
    painter.restore();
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
    // Flat bars need no extra room.
    return threeD_ ? BarDepth : 0;
}

QRectF BarChart::barRect(int series, int label, const QRect& rect) const
{
    return barRect(series, label, plotArea(rect));
}

QRectF BarChart::barRect(int series, int label, const QRectF& plot) const
{
    // The bars of a slot share its middle 70%, split equally among the series. A 60 px slot with 2
    // series gives a 42 px group and 21 px bars, the first starting 9 px in.
    const QRectF s = slot(label, plot);
    const int count = std::max(1, seriesCount());
    const double group = s.width() * 0.7;
    const double width = group / count;
    const double left = s.left() + (s.width() - group) / 2 + series * width;
    // A zero or negative value gives height 0.
    const double height = valueHeight(value(series, label), plot);
    return QRectF(left, plot.bottom() - height, width, height);
}

double BarChart::barLift(const QRectF& bar) const
{
    // Capped at 60% of the bar's width, so the faces of narrow bars stay in proportion.
    return threeD_ ? std::min(BarDepth, bar.width() * 0.6) : 0;
}

void BarChart::paintFigures(QPainter& painter, const QRectF& plot) const
{
    const int count = int(labels().size());
    // Antialiasing stays off for flat bars and on for the slanted faces, and is switched back on
    // for what paint draws afterwards.
    painter.setRenderHint(QPainter::Antialiasing, threeD_);
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < seriesCount(); ++s) {
            const QRectF bar = barRect(s, i, plot);
            // Skips zero and negative values, which have no height.
            if (bar.height() <= 0)
                continue;
            const QColor color = seriesColor(s);
            painter.fillRect(bar, color);
            if (!threeD_)
                continue;
            const double d = barLift(bar);
            // The top face is lightened and the right face darkened. Both are parallelograms
            // shifted by d up and right.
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
}

ChartLayout::Candidates BarChart::labelSpots(int series, int label, const QSizeF& size, const QRectF& plot) const
{
    const QRectF bar = barRect(series, label, plot);
    const double lift = barLift(bar);
    // Shifted by half the lift, so labels centre over the bar together with its leaning top face.
    const double centre = bar.center().x() + lift / 2;
    const double h = size.height();
    const double w = size.width();
    // Kept over the plot, so that a wide label of a bar at either end moves inwards instead of dropping out.
    auto within = [&](double left, double width) {
        // The upper limit lets a label reach into the depth room. The max keeps the range valid
        // when the label is wider than the plot, which pins it to the left.
        return std::clamp(left, plot.left(), std::max(plot.left(), plot.right() + depth() - width));
    };
    auto across = [&](double left, double bottom) {
        return ChartLayout::Spot(QRectF(within(left, w), bottom - h, w, h));
    };
    // Upwards: leaning off the bar away from the other bars of its slot, over its middle, or leaning the other way.
    const bool first = series == 0;
    // Upwards spots are h wide and w tall, standing on bottom. The first series leans right and
    // the others lean left.
    auto upwards = [&](double bottom) {
        const ChartLayout::Spot outward(
            QRectF(within(first ? bar.right() + lift - h : bar.left(), h), bottom - w, h, w), true);
        const ChartLayout::Spot inward(QRectF(within(first ? bar.left() : bar.right() + lift - h, h), bottom - w, h, w),
                                       true);
        return ChartLayout::Candidates{outward, {QRectF(within(centre - h / 2, h), bottom - w, h, w), true}, inward};
    };
    const double top = bar.top() - lift - 1;
    ChartLayout::Candidates out;
    // Right above the bar: across first where the text is about as wide as the bar, upwards first where not.
    const bool narrow = w <= bar.width() + 4;
    // A 20 px bar with a 22 px label still counts as narrow, because of the 4 px allowance.
    if (narrow)
        out.push_back(across(centre - w / 2, top));
    for (const ChartLayout::Spot& spot : upwards(top))
        out.push_back(spot);
    if (!narrow)
        out.push_back(across(centre - w / 2, top));
    // Then higher, above the tallest bar of the slot and the labels already there: across a little way at most,
    // upwards as far as the room above the plot.
    double slotTop = top;
    // Raises the base to the highest top face of any bar in this slot, so a higher label clears
    // all of them.
    for (int s = 0; s < seriesCount(); ++s) {
        const QRectF other = barRect(s, label, plot);
        slotTop = std::min(slotTop, other.top() - barLift(other) - 1);
    }
    // Across only over slots without figures of their own, so that it cannot be taken for a neighbour's label.
    auto clearOfNeighbours = [&](const QRectF& r) {
        for (int i = 0; i < labels().size(); ++i) {
            const QRectF s = slot(i, plot);
            // Skips the label's own slot and every slot it does not overlap horizontally.
            if (i == label || s.right() <= r.left() || s.left() >= r.right())
                continue;
            for (int k = 0; k < seriesCount(); ++k) {
                if (value(k, i) != 0)
                    return false;
            }
        }
        return true;
    };
    // Up to four lines higher in half-line steps: nine heights, with three horizontal positions at
    // each.
    for (double rise = 0; rise <= h * 4; rise += h / 2) {
        for (const double left : {centre - w / 2, bar.left(), bar.right() + lift - w}) {
            const ChartLayout::Spot spot = across(left, slotTop - rise);
            if (clearOfNeighbours(spot.rect))
                out.push_back(spot);
        }
    }
    // Upwards spots keep rising while their top stays no more than three lines (plus the depth)
    // above the plot. labelBounds cuts the rest.
    for (double rise = 0; slotTop - rise - w >= plot.top() - depth() - h * 3; rise += h / 2) {
        for (const ChartLayout::Spot& spot : upwards(slotTop - rise))
            out.push_back(spot);
    }
    return out;
}

std::vector<QRectF> BarChart::figureRects(const QRectF& plot) const
{
    std::vector<QRectF> out;
    for (int i = 0; i < labels().size(); ++i) {
        for (int s = 0; s < seriesCount(); ++s) {
            const QRectF bar = barRect(s, i, plot);
            if (bar.height() > 0)
                out.push_back(bar.adjusted(0, -barLift(bar), barLift(bar), 0));
        }
    }
    return out;
}

// ---- CurveChart

CurveChart::CurveChart(QWidget* parent) : AxisChart(parent) {}

QPointF CurveChart::point(int series, int label, const QRect& rect) const
{
    return point(series, label, plotArea(rect));
}

QPointF CurveChart::point(int series, int label, const QRectF& plot) const
{
    // Points sit at the horizontal centre of their slot.
    return QPointF(slot(label, plot).center().x(), plot.bottom() - valueHeight(value(series, label), plot));
}

void CurveChart::paintFigures(QPainter& painter, const QRectF& plot) const
{
    const int count = int(labels().size());
    for (int s = 0; s < seriesCount(); ++s) {
        QPolygonF line;
        // The line passes through every label, zero values included, and each point then gets a
        // filled dot.
        for (int i = 0; i < count; ++i)
            line << point(s, i, plot);
        painter.setPen(QPen(seriesColor(s), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        painter.setBrush(seriesColor(s));
        for (const QPointF& p : std::as_const(line))
            painter.drawEllipse(p, PointRadius, PointRadius);
    }
}

ChartLayout::Candidates CurveChart::labelSpots(int series, int label, const QSizeF& size, const QRectF& plot) const
{
    const QPointF p = point(series, label, plot);
    const double w = size.width();
    const double h = size.height();
    // Enough to clear the dot's radius.
    const double gap = PointRadius + 2;
    auto within = [&](double left, double width) {
        return std::clamp(left, plot.left(), std::max(plot.left(), plot.right() - width));
    };
    ChartLayout::Candidates out;
    // Across above or below the point, centred or leaning to either side, a little further off where a label of
    // the other series is in the way; then upwards above or below it.
    for (double off = 0; off <= h * 2; off += h / 2) {
        for (const double top : {p.y() - gap - h - off, p.y() + gap + off}) {
            for (const double left : {p.x() - w / 2, p.x() - gap, p.x() + gap - w})
                out.push_back(QRectF(within(left, w), top, w, h));
        }
    }
    out.push_back({QRectF(within(p.x() - h / 2, h), p.y() - gap - w, h, w), true});
    out.push_back({QRectF(within(p.x() - h / 2, h), p.y() + gap, h, w), true});
    return out;
}

std::vector<QRectF> CurveChart::figureRects(const QRectF& plot) const
{
    std::vector<QRectF> out;
    const QSizeF dot(PointRadius * 2 + 1, PointRadius * 2 + 1);
    for (int s = 0; s < seriesCount(); ++s) {
        for (int i = 0; i < labels().size(); ++i)
            out.push_back(QRectF(point(s, i, plot) - QPointF(dot.width() / 2, dot.height() / 2), dot));
    }
    return out;
}

// ---- PieChart

PieChart::PieChart(QWidget* parent) : Chart(parent) {}

void PieChart::setSlices(std::vector<Slice> slices)
{
    slices_ = std::move(slices);
    // New slices start the legend at its first entry.
    legendFirst_ = 0;
    update();
}

void PieChart::setThreeDimensional(bool on)
{
    threeD_ = on;
    update();
}

namespace {

constexpr double PieMargin = 16;
// Also separates the legend from the room left for the pie.
constexpr double LegendGap = 14;  // between legend columns, and between the legend and the pie's room
constexpr double LeaderGap = 12;  // between the pie and a share written beside it
constexpr double MaxTurn = 40;    // degrees a share beside the pie may move away from its slice
// The width reserved beside the pie for a share label.
const QString WidestShare = QStringLiteral("100.00%");

QRectF pieInner(const QRect& rect)
{
    return QRectF(rect).adjusted(PieMargin, PieMargin, -PieMargin, -PieMargin);
}

// Where a point lies on an ellipse's face: its distance from the centre as a part of the radius (1 on the edge) and
// its angle in sixteenths of a degree in QPainter's frame, which measures an ellipse's angles on the circle it is
// squeezed from.
std::pair<double, double> polar(const QPointF& p, const QRectF& ellipse)
{
    // A degenerate ellipse gives distance 2, so callers treat every point as off the face.
    // Otherwise atan2 yields -2880 to 2880 sixteenths, which withinSpan wraps.
    const double a = ellipse.width() / 2;
    const double b = ellipse.height() / 2;
    if (!(a > 0) || !(b > 0))
        return {2, 0};
    const double x = (p.x() - ellipse.center().x()) / a;
    const double y = (ellipse.center().y() - p.y()) / b;
    return {std::hypot(x, y), std::atan2(y, x) * 180 / std::numbers::pi * 16};
}

bool withinSpan(double angle, int start, int span)
{
    // A negative (clockwise) span is measured from start + span, so the test always runs
    // counterclockwise. The double fmod maps negative differences into [0, 5760). Example: start
    // 1440, span -720 gives from 720, so angle 1000 gives d 280 and lies inside. A zero span
    // contains nothing.
    if (span == 0)
        return false;
    const double from = span < 0 ? start + span : start;
    const double d = std::fmod(std::fmod(angle - from, 5760.0) + 5760.0, 5760.0);
    return d <= std::abs(span);
}

QPointF onEllipse(const QRectF& ellipse, double angle16, double part)
{
    // part scales both radii, so 0.62 puts a point 62% of the way out along the angle.
    const double t = angle16 / 16.0 * std::numbers::pi / 180.0;
    return {ellipse.center().x() + ellipse.width() / 2 * part * std::cos(t),
            ellipse.center().y() - ellipse.height() / 2 * part * std::sin(t)};
}

}  // namespace

std::vector<QColor> PieChart::colours() const
{
    // Worked out again from the slice count on each call.
    return ChartLayout::sliceColors(int(slices_.size()));
}

PieChart::Legend PieChart::legend(const QRect& rect) const
{
    Legend out;
    const QRectF inner = pieInner(rect);
    const int count = int(slices_.size());
    // Without slices or room, the legend is an empty column at the inner right edge, which the pie
    // layout then ignores.
    if (count == 0 || inner.width() <= 0 || inner.height() <= 0) {
        out.area = QRectF(inner.right(), inner.top(), 0, std::max(0.0, inner.height()));
        return out;
    }
    const QFontMetricsF fm(font());
    const double box = fm.height() * 0.7;
    const double boxRoom = box + 6;
    const double minLine = fm.height() + 1;
    // How many rows of at least a line and a pixel fit in the height; at least 1.
    const int rowsFit = std::max(1, int(inner.height() / minLine));
    // One column while the slices fit, then two; more than two columns leave too little room for the pie, so
    // beyond them the legend scrolls, its last row saying which slices it shows.
    int columns = count <= rowsFit ? 1 : 2;
    int rows = (count + columns - 1) / columns;
    int first = 0;
    int shown = count;
    // Too many for two full columns: one row is kept for the paging line. With room for 10 rows
    // and 30 slices, rows become 9, 18 show, and the first entry is clamped to 0 through 12.
    if (count > rowsFit * 2) {
        rows = std::max(1, rowsFit - 1);
        shown = std::min(count, rows * 2);
        first = std::clamp(legendFirst_, 0, count - shown);
    }
    // At most a line plus 6 px per row, shrinking so the rows (and the paging line) fit the
    // height.
    const double line = std::min(fm.height() + 6, inner.height() / (rows + (shown < count ? 1 : 0)));

    auto full = [this](const Slice& s) {
        if (s.share.isEmpty())
            return s.label;
        return s.label + QStringLiteral("  ") + valueLabel(labelTemplate(), s.value) + unit() + QStringLiteral("  ") +
               s.share;
    };
    auto brief = [](const Slice& s) { return s.share.isEmpty() ? s.label : s.label + QStringLiteral("  ") + s.share; };
    // Label, value and share where they fit in half the width; label and share where not (the value is in the
    // tool tip), and cut labels only where even that does not fit.
    const double maxWidth = inner.width() / 2;
    double widest = 0;
    double widestBrief = 0;
    for (int i = first; i < first + shown; ++i) {
        widest = std::max(widest, fm.horizontalAdvance(full(slices_[i])));
        widestBrief = std::max(widestBrief, fm.horizontalAdvance(brief(slices_[i])));
    }
    bool withValues = true;
    double columnWidth = boxRoom + widest + 2;
    // If full entries overflow half the width, brief entries are used, and the column is capped so
    // the legend fits that half. Elision cuts anything still too long.
    if (columnWidth * columns + LegendGap * (columns - 1) > maxWidth) {
        withValues = false;
        columnWidth = std::min(boxRoom + widestBrief + 2, (maxWidth - LegendGap * (columns - 1)) / columns);
    }
    const double width = columnWidth * columns + LegendGap * (columns - 1);
    out.area = QRectF(inner.right() - width, inner.top(), width, inner.height());
    for (int k = 0; k < shown; ++k) {
        const int i = first + k;
        // Entries fill column by column: k / rows picks the column and k % rows the row.
        const double x = out.area.left() + (k / rows) * (columnWidth + LegendGap);
        const double y = inner.top() + (k % rows) * line;
        const double textHeight = std::min(fm.height(), line);
        LegendEntry e;
        e.slice = i;
        e.box = QRectF(x, y + (textHeight - box) / 2, box, box);
        e.textRect = QRectF(x + boxRoom, y, columnWidth - boxRoom, textHeight);
        e.text = fm.elidedText(withValues ? full(slices_[i]) : brief(slices_[i]), Qt::ElideRight, e.textRect.width());
        out.entries.push_back(e);
    }
    if (shown < count) {
        out.more = QStringLiteral("第%1至%2项，共%3项，滚轮翻看").arg(first + 1).arg(first + shown).arg(count);
        // The paging line goes under the last row, spanning the whole legend width.
        out.moreRect = QRectF(out.area.left(), inner.top() + rows * line, width, std::min(fm.height(), line));
        out.more = fm.elidedText(out.more, Qt::ElideRight, width);
    }
    return out;
}

void PieChart::scrollLegend(int count)
{
    // Never past the last full page, so that a turn back always shows an earlier slice.
    const int shown = int(legend(rect()).entries.size());
    // Uses the number of entries the current layout shows, so the upper limit matches the page
    // size.
    legendFirst_ = std::clamp(legendFirst_ + count, 0, std::max(0, int(slices_.size()) - shown));
    update();
}

QRectF PieChart::pieRect(const QRect& rect) const
{
    const QRectF inner = pieInner(rect);
    const QFontMetricsF fm(font());
    // The pie's room ends a gap before the legend, or at the inner edge when there are no slices.
    const double right = legend(rect).area.left() - (slices_.empty() ? 0 : LegendGap);
    // Room on both sides for the shares of slices too narrow to hold them.
    const double beside = fm.horizontalAdvance(WidestShare) + 4 + LeaderGap;
    const double above = fm.height() + LeaderGap;
    const QRectF area(QPointF(inner.left() + beside, inner.top() + above),
                      QPointF(right - beside, inner.bottom() - above));
    // No room gives a zero-size rect, which callers detect by its width.
    if (area.width() <= 0 || area.height() <= 0)
        return QRectF(area.topLeft(), QSizeF(0, 0));
    if (!threeD_) {
        const double side = std::min(area.width(), area.height());
        return QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    }
    // A tilted disc with a rim a tenth of its width: half as high as wide where the area is wide, seen from higher
    // up where the area is tall (a narrow area beside a long legend), so that it fills the area as the flat pie does.
    const double width = std::min(area.width(), area.height() / 0.6);
    const double height = width * std::clamp(area.height() / width - 0.1, 0.5, 0.75);
    const double rim = width * 0.1;
    // Centred with the rim included, so the face sits higher by half the rim.
    return QRectF(area.center().x() - width / 2, area.center().y() - (height + rim) / 2, width, height);
}

double PieChart::pieDepth(const QRectF& top) const
{
    // The rim is a tenth of the face width, matching what pieRect allows for it.
    return threeD_ ? top.width() * 0.1 : 0;
}

std::pair<int, int> PieChart::sliceAngles(int i) const
{
    // Negative values count as 0 in both the running sum and the total.
    double total = 0;
    double before = 0;
    for (int k = 0; k < int(slices_.size()); ++k) {
        const double v = std::max(0.0, slices_[k].value);
        if (k < i)
            before += v;
        total += v;
    }
    // A bad index or a zero total gives an empty span at 12 o'clock.
    if (i < 0 || i >= int(slices_.size()) || !(total > 0))
        return {90 * 16, 0};
    // Clockwise from 12 o'clock; each edge rounded from the running sum, so the spans close the circle exactly.
    const double self = std::max(0.0, slices_[i].value);
    // Example: values 1, 1, 2 give slice 1 before = 1 and total = 4, so start = 1440 - 1440 = 0
    // and end = 1440 - 2880 = -1440: a quarter turn clockwise.
    const int start = 90 * 16 - int(std::lround(before / total * 5760));
    const int end = 90 * 16 - int(std::lround((before + self) / total * 5760));
    return {start, end - start};
}

std::vector<PieChart::SliceLabel> PieChart::sliceLabels(const QRect& rect) const
{
    const QRectF top = pieRect(rect);
    std::vector<SliceLabel> out;
    if (!(top.width() > 0))
        return out;
    const QFontMetricsF fm(font());
    const double rim = pieDepth(top);
    const int count = int(slices_.size());
    // On the slice where the whole text lies inside it, away from the edge.
    auto fitsOn = [&](const QRectF& r, int start, int span) {
        for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            // All four corners must lie within 95% of the radius and inside the slice's span.
            const auto [distance, angle] = polar(corner, top);
            if (distance > 0.95 || !withinSpan(angle, start, span))
                return false;
        }
        return true;
    };
    std::vector<int> on;
    std::vector<int> beside;
    std::vector<ChartLayout::Candidates> onSpots;
    for (int i = 0; i < count; ++i) {
        const auto [start, span] = sliceAngles(i);
        // Slices without share text, or with an empty span, get no label.
        if (slices_[i].share.isEmpty() || span == 0)
            continue;
        const QSizeF size(fm.horizontalAdvance(slices_[i].share) + 4, fm.height());
        // Centred at 62% of the radius along the slice's middle angle.
        const QPointF at = onEllipse(top, start + span / 2.0, 0.62);
        const QRectF r(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height());
        if (fitsOn(r, start, span)) {
            on.push_back(i);
            // Each label on a slice has a single candidate. placeLabels, bounded by the face,
            // drops those that collide, and they then try outside the pie.
            onSpots.push_back({{r}});
        } else {
            beside.push_back(i);
        }
    }
    const std::vector<int> onChosen = ChartLayout::placeLabels(onSpots, top);
    std::vector<QRectF> taken;
    for (size_t k = 0; k < on.size(); ++k) {
        if (onChosen[k] < 0) {
            beside.push_back(on[k]);
            continue;
        }
        // Inside the slice, so no anchor or leader line.
        out.push_back({on[k], onSpots[k][0].rect, false, {}, {}});
        taken.push_back(onSpots[k][0].rect);
    }

    // Around the pie, out from the slice's middle or turned a little either way to get out of the way of labels
    // placed before; the larger slices first.
    std::stable_sort(beside.begin(), beside.end(),
                     [this](int a, int b) { return slices_[a].value > slices_[b].value; });
    const QRectF inner = pieInner(rect);
    // Outside labels may use the inner area left of the legend gap, beyond the pie's own rect.
    const QRectF bounds(QPointF(inner.left(), inner.top()),
                        QPointF(legend(rect).area.left() - (slices_.empty() ? 0 : LegendGap), inner.bottom()));
    const double radius = std::max(1.0, top.width() / 2);
    // The angle, in degrees, that half a line spans at the label's distance. A 14 px font and
    // radius 100 give 7 / 112 rad, about 3.6 degrees, so MaxTurn allows about 11 turns each way.
    const double step = fm.height() / 2 / (radius + LeaderGap) * 180 / std::numbers::pi;
    std::vector<ChartLayout::Candidates> besideSpots;
    for (const int i : beside) {
        const auto [start, span] = sliceAngles(i);
        const QSizeF size(fm.horizontalAdvance(slices_[i].share) + 4, fm.height());
        ChartLayout::Candidates spots =
            ChartLayout::aroundEllipse(top, rim, LeaderGap, (start + span / 2.0) / 16, size, step, MaxTurn);
        // Drops spots touching the face or its rim before placing.
        std::erase_if(spots, [&](const ChartLayout::Spot& s) { return ChartLayout::meetsEllipse(s.rect, top, rim); });
        besideSpots.push_back(std::move(spots));
    }
    // Labels already on slices are obstacles for those outside.
    const std::vector<int> besideChosen = ChartLayout::placeLabels(besideSpots, bounds, taken);
    for (size_t k = 0; k < beside.size(); ++k) {
        if (besideChosen[k] < 0)
            continue;
        const auto [start, span] = sliceAngles(beside[k]);
        const ChartLayout::Spot& spot = besideSpots[k][besideChosen[k]];
        out.push_back(
            {beside[k], spot.rect, true, ChartLayout::ellipsePoint(top, rim, (start + span / 2.0) / 16), spot.leader});
    }
    return out;
}

int PieChart::sliceAt(const QPointF& pos, const QRect& rect) const
{
    // Legend entries are tested first, so they win over the pie when the two overlap.
    for (const LegendEntry& e : legend(rect).entries) {
        if (e.box.united(e.textRect).contains(pos))
            return e.slice;
    }
    // Only the top face counts. A point on the 3D rim lies beyond distance 1 and finds no slice.
    const auto [distance, angle] = polar(pos, pieRect(rect));
    if (distance > 1)
        return -1;
    for (int i = 0; i < int(slices_.size()); ++i) {
        const auto [start, span] = sliceAngles(i);
        if (withinSpan(angle, start, span))
            return i;
    }
    return -1;
}

QString PieChart::toolTipAt(const QPoint& pos) const
{
    const int i = sliceAt(pos, rect());
    if (i < 0)
        return {};
    const Slice& s = slices_[i];
    if (s.share.isEmpty())
        return s.label;
    return s.label + QStringLiteral("：") + valueLabel(labelTemplate(), s.value) + unit() + QStringLiteral("，") +
           s.share;
}

void PieChart::wheelEvent(QWheelEvent* event)
{
    // 120 angle units make one wheel notch, so smaller deltas give 0 and are ignored. The event is
    // left to the parent when the legend does not page.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0 || legend(rect()).more.isEmpty()) {
        event->ignore();
        return;
    }
    // Two entries per notch, wheel up moving back to earlier slices.
    scrollLegend(-steps * 2);
    event->accept();
}

void PieChart::paint(QPainter& painter, const QRect& rect) const
{
    painter.save();
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect, Qt::white);
    const QRectF top = pieRect(rect);
    const double rim = pieDepth(top);
    const int count = int(slices_.size());
    const std::vector<QColor> colour = colours();

    if (top.width() > 0) {
        painter.setPen(Qt::NoPen);
        // The rim is drawn as copies of the pie shifted down from rim to 1 px, darker, so the face
        // drawn next covers all but the edge.
        for (double k = rim; k > 0; k -= 1) {
            for (int i = 0; i < count; ++i) {
                const auto [start, span] = sliceAngles(i);
                if (span == 0)
                    continue;
                painter.setBrush(colour[i].darker(140));
                painter.drawPie(top.translated(0, k), start, span);
            }
        }
        painter.setPen(QPen(Qt::white, 1));
        bool drawn = false;
        for (int i = 0; i < count; ++i) {
            const auto [start, span] = sliceAngles(i);
            if (span == 0)
                continue;
            painter.setBrush(colour[i]);
            painter.drawPie(top, start, span);
            drawn = true;
        }
        // When every span is empty, an outline keeps the pie's place visible.
        if (!drawn) {
            painter.setPen(QPen(GridColor, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(top);
        }
        for (const SliceLabel& l : sliceLabels(rect)) {
            if (!l.outside) {
                // Labels inside a slice are white on its colour. Those outside get a leader in a
                // darker shade of their slice.
                painter.setPen(Qt::white);
            } else {
                // Straight out of the slice, then to the nearest point of the label.
                painter.setPen(QPen(colour[l.slice].darker(120), 1));
                painter.drawPolyline(QPolygonF{l.anchor, l.leader.p1(), l.leader.p2()});
                painter.setPen(TextColor);
            }
            painter.drawText(l.rect, Qt::AlignCenter, slices_[l.slice].share);
        }
    }

    // The legend is drawn even when the pie has no room.
    const Legend legendLayout = legend(rect);
    for (const LegendEntry& e : legendLayout.entries) {
        painter.fillRect(e.box, colour[e.slice]);
        painter.setPen(TextColor);
        painter.drawText(e.textRect, Qt::AlignLeft | Qt::AlignVCenter, e.text);
    }
    if (!legendLayout.more.isEmpty()) {
        painter.setPen(AxisColor);
        painter.drawText(legendLayout.moreRect, Qt::AlignLeft | Qt::AlignVCenter, legendLayout.more);
    }
    painter.restore();
}

}  // namespace Charts
