#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program draws its own pictures: a glyph on a coloured disc, the same on every platform.
namespace Icons {

// Drawn without a display, so that the build can write the icon files of the desktop menu.
QImage appImage(int size);
QPixmap appPixmap(int size);
QIcon app();
// A picture with one or two characters on a disc of the given colour.
QIcon glyph(const QString& text, const QColor& colour, int size = 32);

}  // namespace Icons
