#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QPainter;

// The chart controls of the report windows. Each draws through one paint(painter, rect), which paintEvent,
// tests (into a QImage) and PNG output all use, so every picture comes from the same code.
namespace Charts {

// The value label of one figure: the template with "${v}" replaced by the value in its shortest money form.
QString valueLabel(const QString& labelTemplate, double value);
// The colour of series or slice i.
QColor seriesColor(int i);

// A value axis from 0 to a maximum in a number of steps, one slot per category label, several series.
class AxisChart : public QWidget {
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
    void setUnit(const QString& unit);
    void setLabelTemplate(const QString& labelTemplate);

    const QStringList& labels() const { return labels_; }
    int seriesCount() const { return int(series_.size()); }
    double value(int series, int label) const;
    double maximum() const { return maximum_; }
    int steps() const { return steps_; }
    QString unit() const { return unit_; }
    QString labelTemplate() const { return labelTemplate_; }

    // The area inside the axes where the figures go, for a drawing into rect.
    QRectF plotArea(const QRect& rect) const;
    // The height within plot of a value: 0 at the bottom, the maximum (and above) at the top.
    double valueHeight(double value, const QRectF& plot) const;
    // The column of category slot i within plot.
    QRectF slot(int i, const QRectF& plot) const;

    virtual void paint(QPainter& painter, const QRect& rect) const;

protected:
    void paintEvent(QPaintEvent*) override;
    // Draws the figures inside plot, after the axes and before the legend.
    virtual void paintFigures(QPainter& painter, const QRectF& plot) const = 0;
    // Room kept above and right of the plot for a three-dimensional depth.
    virtual double depth() const { return 0; }
    // In a darker shade of its series, so that neighbouring labels of two series stay apart.
    void paintValueLabel(QPainter& painter, int series, const QPointF& anchor, double width, const QString& text) const;

private:
    QStringList labels_;
    std::vector<std::vector<double>> series_;
    QStringList names_;
    double maximum_ = 100;
    int steps_ = 10;
    QString unit_;
    QString labelTemplate_ = QStringLiteral("${v}");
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
    double depth() const override;

private:
    QRectF barRect(int series, int label, const QRectF& plot) const;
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

private:
    QPointF point(int series, int label, const QRectF& plot) const;
};

// One slice per figure, flat or three-dimensional, with a legend of labels, values and shares.
class PieChart : public QWidget {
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
    void setUnit(const QString& unit);
    void setLabelTemplate(const QString& labelTemplate);

    // The bounding rectangle of the pie's top face in a drawing into rect.
    QRectF pieRect(const QRect& rect) const;
    // Start and span of slice i in sixteenths of a degree (QPainter's form), counterclockwise from 3 o'clock.
    std::pair<int, int> sliceAngles(int i) const;

    void paint(QPainter& painter, const QRect& rect) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double pieDepth(const QRectF& top) const;
    std::vector<Slice> slices_;
    bool threeD_ = false;
    QString unit_;
    QString labelTemplate_ = QStringLiteral("${v}");
};

}  // namespace Charts
