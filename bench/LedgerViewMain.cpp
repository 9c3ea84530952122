// Throwaway measurements of the lazy ledger view on the benchmark book.
#include "LedgerGenerator.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const QString root = LedgerGenerator::ensureCached(LedgerGenerator::defaultCacheDir(), &error);
    if (root.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(root));
    return 0;
}
