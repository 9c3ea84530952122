#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "reports/ui/ChartLayout.h"

#include <vector>

class QPainter;

// The chart controls of the report windows. Each draws through one paint(painter, rect), which paintEvent,
// tests (into a QImage) and PNG output all use, so every picture comes from the same code.
namespace Charts {

// The value label of one figure: the template with "${v}" replaced by the value in its shortest money form.
QString valueLabel(const QString& labelTemplate, double value);
// The colour of series i.
QColor seriesColor(int i);

// What every chart shares: the unit and value-label template its figures are written with, one paint(painter,
// rect) for the screen, tests and PNG output, and a tool tip that gives the figure under the mouse.
class Chart : public QWidget {
    Q_OBJECT
public:
    explicit Chart(QWidget* parent = nullptr);

    void setUnit(const QString& unit);
    void setLabelTemplate(const QString& labelTemplate);
    QString unit() const { return unit_; }
    QString labelTemplate() const { return labelTemplate_; }

    // The tool tip at pos; empty where there is no figure.
    virtual QString toolTipAt(const QPoint& pos) const = 0;
    virtual void paint(QPainter& painter, const QRect& rect) const = 0;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    QString unit_;
    QString labelTemplate_ = QStringLiteral("${v}");
};

// A value axis from 0 to a maximum in a number of steps, one slot per category label, several series.
class AxisChart : public Chart {
    Q_OBJECT
public:
    explicit AxisChart(QWidget* parent = nullptr);

    void setLabels(const QStringList& labels);
    // One value per label; missing values count as 0, extra ones are ignored.
    void setSeries(int index, const std::vector<double>& values);
    void setSeriesCount(int count);
    void setSeriesNames(const QStringList& names);
    // The top of the value axis; not above 0 draws every figure at the bottom.
    void setMaximum(double maximum);
    void setSteps(int steps);

    const QStringList& labels() const { return labels_; }
    int seriesCount() const { return int(series_.size()); }
    double value(int series, int label) const;
    double maximum() const { return maximum_; }
    int steps() const { return steps_; }

    // The area inside the axes where the figures go, for a drawing into rect.
    QRectF plotArea(const QRect& rect) const;
    // The height within plot of a value: 0 at the bottom, the maximum (and above) at the top.
    double valueHeight(double value, const QRectF& plot) const;
    // The column of category slot i within plot.
    QRectF slot(int i, const QRectF& plot) const;

    // A value label as drawn: which figure, its text and where it goes.
    struct ValueLabel {
        int series = 0;
        int label = 0;
        QString text;
        ChartLayout::Spot spot;
    };
    // The value labels of a drawing into rect. Larger figures are labelled first; a label that would meet another
    // label, another figure or the legend is moved to another place or left out: the tool tip and the table still
    // give its figure.
    std::vector<ValueLabel> valueLabels(const QRect& rect) const;
    // Where value labels may go in a drawing into rect: above the axis, below the legend row.
    QRectF labelBounds(const QRect& rect) const;
    // The tool tip at pos: the slot's label and the figure of every series; empty away from the slots.
    QString toolTipAt(const QPoint& pos) const override;

    void paint(QPainter& painter, const QRect& rect) const override;

protected:
    // Draws the figures inside plot, after the axes and before the labels and the legend.
    virtual void paintFigures(QPainter& painter, const QRectF& plot) const = 0;
    // The places a value label of size may take for the figure (series, label), best first.
    virtual ChartLayout::Candidates labelSpots(int series, int label, const QSizeF& size, const QRectF& plot) const = 0;
    // The drawn figures a label of another figure must not cover.
    virtual std::vector<QRectF> figureRects(const QRectF& plot) const = 0;
    // Room kept above and right of the plot for a three-dimensional depth.
    virtual double depth() const { return 0; }

private:
    QStringList labels_;
    std::vector<std::vector<double>> series_;
    QStringList names_;
    double maximum_ = 100;
    int steps_ = 10;
};

// Bars side by side in each slot, flat or three-dimensional.
class BarChart : public AxisChart {
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);

    void setThreeDimensional(bool on);
    bool isThreeDimensional() const { return threeD_; }

    // The front face of the bar of (series, label) in a drawing into rect.
    QRectF barRect(int series, int label, const QRect& rect) const;

protected:
    void paintFigures(QPainter& painter, const QRectF& plot) const override;
    ChartLayout::Candidates labelSpots(int series, int label, const QSizeF& size, const QRectF& plot) const override;
    std::vector<QRectF> figureRects(const QRectF& plot) const override;
    double depth() const override;

private:
    QRectF barRect(int series, int label, const QRectF& plot) const;
    // How far the top and side faces of a three-dimensional bar reach.
    double barLift(const QRectF& bar) const;
    bool threeD_ = false;
};

// One line per series through the middles of the slots.
class CurveChart : public AxisChart {
    Q_OBJECT
public:
    explicit CurveChart(QWidget* parent = nullptr);

    // The point of (series, label) in a drawing into rect.
    QPointF point(int series, int label, const QRect& rect) const;

protected:
    void paintFigures(QPainter& painter, const QRectF& plot) const override;
    ChartLayout::Candidates labelSpots(int series, int label, const QSizeF& size, const QRectF& plot) const override;
    std::vector<QRectF> figureRects(const QRectF& plot) const override;

private:
    QPointF point(int series, int label, const QRectF& plot) const;
};

// One slice per figure, flat or three-dimensional, with a legend of labels, values and shares that names every
// slice: in one or two columns, and scrolled with the mouse wheel when even two columns cannot hold them all.
class PieChart : public Chart {
    Q_OBJECT
public:
    struct Slice {
        QString label;
        double value = 0;  // yuan; a slice not above 0 takes no angle
        QString share;     // "33.33%"; empty leaves it out of the legend
    };

    explicit PieChart(QWidget* parent = nullptr);

    void setSlices(std::vector<Slice> slices);
    const std::vector<Slice>& slices() const { return slices_; }
    void setThreeDimensional(bool on);
    bool isThreeDimensional() const { return threeD_; }

    // The bounding rectangle of the pie's top face in a drawing into rect.
    QRectF pieRect(const QRect& rect) const;
    // Start and span of slice i in sixteenths of a degree (QPainter's form), counterclockwise from 3 o'clock.
    std::pair<int, int> sliceAngles(int i) const;
    // The colour of each slice.
    std::vector<QColor> colours() const;

    // A slice's share as drawn: on the slice where it fits, otherwise beside the pie with a line to the slice, or
    // left out where it would meet another.
    struct SliceLabel {
        int slice = 0;
        QRectF rect;
        bool outside = false;
        QPointF anchor;  // where the line to an outside label leaves the slice's edge
        QLineF leader;   // the rest of that line, on to the label
    };
    std::vector<SliceLabel> sliceLabels(const QRect& rect) const;

    // The legend of a drawing into rect: one entry per slice shown, and a line saying which are shown when the
    // legend is scrolled.
    struct LegendEntry {
        int slice = 0;
        QRectF box;
        QRectF textRect;
        QString text;
    };
    struct Legend {
        QRectF area;
        std::vector<LegendEntry> entries;
        QString more;  // empty when every slice is listed
        QRectF moreRect;
    };
    Legend legend(const QRect& rect) const;
    // Moves the legend's first listed slice by count (negative: back), within the slices, as the mouse wheel does.
    void scrollLegend(int count);
    // The slice at pos in a drawing into rect, on the pie or in the legend; -1 for none.
    int sliceAt(const QPointF& pos, const QRect& rect) const;
    // The tool tip at pos: the slice's label, value and share; empty away from the slices.
    QString toolTipAt(const QPoint& pos) const override;

    void paint(QPainter& painter, const QRect& rect) const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    double pieDepth(const QRectF& top) const;
    std::vector<Slice> slices_;
    int legendFirst_ = 0;
    bool threeD_ = false;
};

}  // namespace Charts
