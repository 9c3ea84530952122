#include "reports/ui/ChartLayout.h"

#include <QSet>

#include <algorithm>

#include <cmath>
#include <iterator>
#include <numbers>

namespace ChartLayout {

namespace {

// Rectangles that touch along an edge, or meet by rounding, do not overlap.
constexpr double Slack = 0.01;

bool inside(const QRectF& r, const QRectF& bounds)
{
    return r.left() >= bounds.left() - Slack && r.top() >= bounds.top() - Slack &&
           r.right() <= bounds.right() + Slack && r.bottom() <= bounds.bottom() + Slack;
}

}  // namespace

bool overlaps(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() - Slack && b.left() < a.right() - Slack && a.top() < b.bottom() - Slack &&
           b.top() < a.bottom() - Slack;
}

bool crosses(const QLineF& line, const QRectF& r)
{
    // Liang and Barsky: clip the line to the rectangle shrunk by the slack; anything left runs inside.
    const QRectF in = r.adjusted(Slack, Slack, -Slack, -Slack);
    if (in.isEmpty())
        return false;
    const double dx = line.dx();
    const double dy = line.dy();
    double from = 0;
    double to = 1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {line.x1() - in.left(), in.right() - line.x1(), line.y1() - in.top(), in.bottom() - line.y1()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
        if (from > to)
            return false;
    }
    return to - from > 1e-9 || (dx == 0 && dy == 0);
}

std::vector<int> placeLabels(const std::vector<Candidates>& labels, const QRectF& bounds,
                             const std::vector<QRectF>& obstacles)
{
    std::vector<int> chosen(labels.size(), -1);
    std::vector<QRectF> taken;
    std::vector<QLineF> lines;
    for (size_t i = 0; i < labels.size(); ++i) {
        for (size_t c = 0; c < labels[i].size(); ++c) {
            const Spot& spot = labels[i][c];
            const QRectF& r = spot.rect;
            if (r.isEmpty() || !inside(r, bounds))
                continue;
            auto meets = [&r](const QRectF& other) { return overlaps(r, other); };
            auto crossed = [&r](const QLineF& line) { return crosses(line, r); };
            auto crossing = [&spot](const QRectF& other) { return crosses(spot.leader, other); };
            if (std::any_of(obstacles.begin(), obstacles.end(), meets) ||
                std::any_of(taken.begin(), taken.end(), meets) || std::any_of(lines.begin(), lines.end(), crossed))
                continue;
            if (!spot.leader.isNull() && std::any_of(taken.begin(), taken.end(), crossing))
                continue;
            chosen[i] = int(c);
            taken.push_back(r);
            if (!spot.leader.isNull())
                lines.push_back(spot.leader);
            break;
        }
    }
    return chosen;
}

bool meetsEllipse(const QRectF& r, const QRectF& ellipse, double depth)
{
    const double a = ellipse.width() / 2;
    const double b = ellipse.height() / 2;
    if (!(a > 0) || !(b > 0) || r.isEmpty())
        return false;
    // Scaled so the ellipse is the unit circle, the rectangle's point nearest the centre decides; the swept solid
    // is tried a pixel at a time.
    for (double t = 0;; t = std::min(depth, t + 1)) {
        const QPointF c = ellipse.center() + QPointF(0, t);
        const double x = std::clamp(c.x(), r.left(), r.right()) - c.x();
        const double y = std::clamp(c.y(), r.top(), r.bottom()) - c.y();
        if ((x / a) * (x / a) + (y / b) * (y / b) < 1 - 1e-9)
            return true;
        if (t >= depth)
            return false;
    }
}

QPointF ellipsePoint(const QRectF& ellipse, double depth, double angle)
{
    const double t = angle * std::numbers::pi / 180;
    const double y = ellipse.center().y() - ellipse.height() / 2 * std::sin(t);
    return {ellipse.center().x() + ellipse.width() / 2 * std::cos(t), std::sin(t) < 0 ? y + depth : y};
}

Candidates aroundEllipse(const QRectF& ellipse, double depth, double gap, double angle, const QSizeF& size, double step,
                         double reach)
{
    const QRectF grown = ellipse.adjusted(-gap, -gap, gap, gap);
    const QRectF halfway = ellipse.adjusted(-gap / 2, -gap / 2, gap / 2, gap / 2);
    const QPointF elbow = ellipsePoint(halfway, depth, angle);
    auto at = [&](double degrees) {
        const double t = degrees * std::numbers::pi / 180;
        const QPointF p = ellipsePoint(grown, depth, degrees);
        // The rectangle leans away from the ellipse: its left edge on the point at 3 o'clock, its bottom edge at
        // 12, its right edge at 9, its top edge at 6, and in between in proportion.
        const double left = p.x() - size.width() / 2 + size.width() / 2 * std::cos(t);
        const double top = p.y() - size.height() / 2 - size.height() / 2 * std::sin(t);
        const QRectF r(QPointF(left, top), size);
        const QPointF end(std::clamp(elbow.x(), r.left(), r.right()), std::clamp(elbow.y(), r.top(), r.bottom()));
        return Spot{r, false, QLineF(elbow, end)};
    };
    Candidates out{at(angle)};
    for (double turn = step; step > 0 && turn <= reach + 1e-9; turn += step) {
        out.push_back(at(angle + turn));
        out.push_back(at(angle - turn));
    }
    return out;
}

double colourDistance(const QColor& a, const QColor& b)
{
    // The "red mean" weighting: close to how far apart the eye finds two colours, without a colour space.
    const double meanRed = (a.red() + b.red()) / 2.0;
    const double r = a.red() - b.red();
    const double g = a.green() - b.green();
    const double bl = a.blue() - b.blue();
    return std::sqrt((2 + meanRed / 256) * r * r + 4 * g * g + (2 + (255 - meanRed) / 256) * bl * bl);
}

QColor paletteColor(int k)
{
    // Income first, expense second, then hues that stay apart from both.
    static const QColor palette[] = {
        QColor(0xd9, 0x48, 0x3b), QColor(0x2f, 0x7e, 0xd8), QColor(0x3c, 0xa5, 0x5c), QColor(0xf2, 0xa5, 0x2b),
        QColor(0x8e, 0x5e, 0xc9), QColor(0x1f, 0xb5, 0xb8), QColor(0xe0, 0x6c, 0xa8), QColor(0x8c, 0x6d, 0x46),
        QColor(0x9e, 0xb8, 0x2f), QColor(0x5a, 0x6b, 0x8c), QColor(0xf0, 0x7e, 0x4f), QColor(0x4f, 0xa3, 0xe0),
    };
    constexpr int count = int(std::size(palette));
    if (k >= 0 && k < count)
        return palette[k];
    // Further colours turn by the golden angle, so each lands far from the one before, in four shades.
    const int j = std::abs(k - count);
    static const double shades[][2] = {{0.65, 0.85}, {0.45, 0.65}, {0.8, 0.6}, {0.35, 0.9}};
    const auto& shade = shades[(j / 3) % 4];
    const double hue = std::fmod(20 + j * 137.508, 360.0);
    return QColor::fromHsvF(float(hue / 360), float(shade[0]), float(shade[1])).toRgb();
}

std::vector<QColor> sliceColors(int count)
{
    std::vector<QColor> out;
    QSet<QRgb> used;
    int k = 0;
    for (int i = 0; i < count; ++i) {
        QColor c;
        for (;; ++k) {
            c = paletteColor(k);
            if (used.contains(c.rgb()))
                continue;
            if (i > 0 && colourDistance(c, out.back()) < NeighbourDistance)
                continue;
            if (i > 0 && i == count - 1 && colourDistance(c, out.front()) < NeighbourDistance)
                continue;
            break;
        }
        ++k;
        used.insert(c.rgb());
        out.push_back(c);
    }
    return out;
}

}  // namespace ChartLayout
