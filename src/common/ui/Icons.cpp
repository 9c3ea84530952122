/*
 * Draws the program's pictures with QPainter on transparent canvases, from scratch on every call,
 * with nothing cached. The application picture is a pine cone drawn into a QImage, which can be
 * made without a display; it is turned into pixmaps of several sizes for one icon. A glyph icon is
 * a rounded square in a gradient of the given colour with one or two white characters on it, drawn
 * at two sizes.
 */
#include "common/ui/Icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap drawGlyph(const QString& text, const QColor& colour, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The square is inset by 4% on each side, so the outline pen stays inside the pixmap. At size
    // 32 it is 29.44 pixels wide, starting at 1.28.
    const QRectF r(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, colour.lighter(130));
    g.setColorAt(1, colour.darker(115));
    p.setPen(QPen(colour.darker(140), qMax(1.0, size / 32.0)));
    p.setBrush(g);
    p.drawRoundedRect(r, size * 0.22, size * 0.22);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setBold(true);
    // Two characters get a smaller font so both fit. At size 32 one character is 17 pixels high
    // (int of 17.92), and two are 11 (int of 11.52).
    f.setPixelSize(int(size * (text.size() > 1 ? 0.36 : 0.56)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
    return pm;
}

}  // namespace

namespace Icons {

QImage appImage(int size)
{
    // A pine cone: scales on a brown body, a green sprig on top.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The cone is drawn in a 128-unit square and then scaled, so every size shows the same
    // picture; at size 32 one unit is a quarter of a pixel.
    p.scale(size / 128.0, size / 128.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(46, 139, 87));
    QPainterPath leaf;
    leaf.moveTo(64, 30);
    leaf.cubicTo(50, 4, 30, 10, 28, 16);
    leaf.cubicTo(40, 16, 52, 22, 64, 30);
    leaf.moveTo(64, 30);
    leaf.cubicTo(78, 4, 98, 10, 100, 16);
    leaf.cubicTo(88, 16, 76, 22, 64, 30);
    p.drawPath(leaf);
    QRadialGradient body(64, 70, 50);
    body.setColorAt(0, QColor(205, 133, 63));
    body.setColorAt(1, QColor(120, 66, 18));
    p.setBrush(body);
    p.drawEllipse(QRectF(28, 28, 72, 94));
    p.setPen(QPen(QColor(90, 45, 10), 3));
    for (int row = 0; row < 5; ++row) {
        const double y = 42 + row * 16;
        for (int col = -2; col <= 2; ++col) {
            const double x = 64 + col * 14 + (row % 2) * 7;
            // A scale is skipped when it lies farther from the centre line than the body allows at
            // its height, a limit that narrows by 0.3 per unit away from y 76. In row 0 (y 42) the
            // limit is 32 − 34·0.3 = 21.8, so x 36 and 92 (28 off) are skipped, and 50, 64 and 78
            // are drawn.
            if (std::abs(x - 64) > 32 - std::abs(y - 76) * 0.3)
                continue;
            // Qt takes arc angles in sixteenths of a degree: each scale is a 140° arc starting at
            // 200°.
            p.drawArc(QRectF(x - 8, y - 6, 16, 14), 200 * 16, 140 * 16);
        }
    }
    // The painter is ended before the image is returned, so it no longer paints on it.
    p.end();
    return image;
}

QPixmap appPixmap(int size)
{
    return QPixmap::fromImage(appImage(size));
}

QIcon app()
{
    QIcon icon;
    for (int s : {16, 24, 32, 48, 64, 96, 128})
        icon.addPixmap(appPixmap(s));
    return icon;
}

QIcon glyph(const QString& text, const QColor& colour, int size)
{
    QIcon icon;
    icon.addPixmap(drawGlyph(text, colour, size));
    // A second pixmap at twice the size lets QIcon pick a sharp one on screens with a device pixel
    // ratio of 2.
    icon.addPixmap(drawGlyph(text, colour, size * 2));
    return icon;
}

}  // namespace Icons
