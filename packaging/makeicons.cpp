// Writes the program's icon into a hicolor icon theme folder at the sizes desktop menus look for, drawn by the
// same code as the icon the running program shows, and reads each file back.
#include "common/ui/Icons.h"

#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: songguo_makeicons OUTDIR\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        const QString file = dir + QStringLiteral("/songguo.png");
        if (!QDir().mkpath(dir) || !Icons::appImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "songguo_makeicons: cannot write %s\n", qPrintable(file));
            return 1;
        }
        const QImage back(file);
        if (back.size() != QSize(size, size) || back.pixelColor(size / 2, size / 2).alpha() == 0) {
            std::fprintf(stderr, "songguo_makeicons: %s does not read back as a %dx%d icon\n", qPrintable(file), size,
                         size);
            return 1;
        }
    }
    return 0;
}
