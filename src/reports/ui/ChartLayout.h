#pragma once

#include <QColor>
#include <QLineF>
#include <QRectF>

#include <vector>

// The layout rules of the charts, apart from the drawing so that tests can check them: where value labels go
// without meeting one another, and which colour each pie slice takes.
namespace ChartLayout {

// True when the two rectangles share more than an edge.
bool overlaps(const QRectF& a, const QRectF& b);
// True when part of the line runs inside the rectangle, not merely along or up to its edge.
bool crosses(const QLineF& line, const QRectF& r);

// A place a label may take: its rectangle, whether the text runs upwards in it instead of across, and the line
// drawn to it from its figure, if any.
struct Spot {
    Spot(const QRectF& r = {}, bool up = false, const QLineF& line = {}) : rect(r), upwards(up), leader(line) {}
    QRectF rect;
    bool upwards = false;
    QLineF leader;
};
// The places one label may take, best first.
using Candidates = std::vector<Spot>;

// For each label in turn, the index of the first of its candidates that lies within bounds and meets neither an
// obstacle nor a label placed before it, whose line crosses no label placed before it, and which no line placed
// before crosses; -1 leaves the label out. Earlier labels win, so callers list the more important ones first.
std::vector<int> placeLabels(const std::vector<Candidates>& labels, const QRectF& bounds,
                             const std::vector<QRectF>& obstacles = {});

// True when the rectangle meets the ellipse, or the solid an ellipse sweeps when moved down by depth.
bool meetsEllipse(const QRectF& r, const QRectF& ellipse, double depth = 0);

// Places for a label of size just outside an ellipse (a pie's top face; below its middle the face's rim of depth
// is added): touching the ellipse grown by gap at the angle (degrees, counterclockwise from 3 o'clock, measured on
// the circle the ellipse is squeezed from, as QPainter does), then turned by step degrees either way in turn, up to
// reach degrees each way. Each has a line from halfway out of the gap at the angle to the label's nearest point.
Candidates aroundEllipse(const QRectF& ellipse, double depth, double gap, double angle, const QSizeF& size, double step,
                         double reach);
// The point on the ellipse at the angle, lowered by depth below its middle.
QPointF ellipsePoint(const QRectF& ellipse, double depth, double angle);

// How far apart two colours look: 0 for the same, about 765 for black against white.
double colourDistance(const QColor& a, const QColor& b);
// The least distance between the colours of two neighbouring slices.
constexpr double NeighbourDistance = 120;

// Colour k of the program's chart palette: income, expense, then colours apart from both.
QColor paletteColor(int k);

// Colours for count slices in a ring: no two the same, and each apart by at least NeighbourDistance from the
// slices on both sides of it, the last slice beside the first. The first two are the income and expense colours.
std::vector<QColor> sliceColors(int count);

}  // namespace ChartLayout
