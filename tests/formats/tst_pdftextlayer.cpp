#include "formats/PdfTextLayer.h"

#include <QTest>

namespace {

// A ToUnicode map as Qt writes them, with each kind of entry.
QByteArray toUnicode(const QByteArray& entries, const QByteArray& chars)
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
           "4 beginbfrange\n" +
           entries + "endbfrange\n1 beginbfchar\n" + chars +
           "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

class PdfTextLayerTest : public QObject {
    Q_OBJECT
private slots:
    void renamesGlyphsInPlace();
};

void PdfTextLayerTest::renamesGlyphsInPlace()
{
    const QHash<char16_t, char16_t> names{{0x2F2F, 0x5DE5}, {0x2EDA, 0x9875}, {0x2F40, 0x652F}, {0x3B35, 0x80F6}};
    // Outside a map nothing changes, not even what looks like an entry; a run of glyphs named by one start
    // character (<0010> <0019> <2F2F>) cannot change without moving the file's offsets, and stays.
    const QByteArray before = "<2F2F> stream\n" +
                              toUnicode(
                                  "<0000> <0000> <0000>\n<0001> <0003> [<2F2F> <2eda> <0041> ]\n"
                                  "<0004> <0004> <2F40>\n<0010> <0019> <2F2F>\n",
                                  "<0020> <3B35>\n") +
                              toUnicode("<0001> <0001> <2F2F>\n", "<0002> <2F2F>\n");
    const QByteArray after = "<2F2F> stream\n" +
                             toUnicode(
                                 "<0000> <0000> <0000>\n<0001> <0003> [<5DE5> <9875> <0041> ]\n"
                                 "<0004> <0004> <652F>\n<0010> <0019> <2F2F>\n",
                                 "<0020> <80F6>\n") +
                             toUnicode("<0001> <0001> <5DE5>\n", "<0002> <5DE5>\n");
    QByteArray pdf = before;
    QCOMPARE(PdfTextLayer::rename(pdf, names), 6);
    QCOMPARE(pdf, after);
    QCOMPARE(PdfTextLayer::rename(pdf, names), 0);
    QCOMPARE(PdfTextLayer::rename(pdf, {}), 0);
}

QTEST_GUILESS_MAIN(PdfTextLayerTest)
#include "tst_pdftextlayer.moc"
