#pragma once

#include <QIcon>
#include <QPixmap>

// The program draws its own pictures: a glyph on a coloured disc, the same on every platform.
namespace Icons {

QPixmap appPixmap(int size);
QIcon app();
// A picture with one or two characters on a disc of the given colour.
QIcon glyph(const QString& text, const QColor& colour, int size = 32);

}  // namespace Icons
