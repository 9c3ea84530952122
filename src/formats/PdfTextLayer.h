#pragma once

#include <QByteArray>
#include <QHash>

// The text layer of a PDF that Qt wrote (searching, copying, pdftotext): each embedded font's ToUnicode map
// names the character behind each glyph. Qt names a glyph by the lowest code point the font maps to it, so
// where a font draws two characters with one glyph the rarer one can win: Noto Sans CJK draws 工 and the
// Kangxi radical ⼯ (U+2F2F), 页 and ⻚, 胶 and 㬵 alike, and the PDF then says ⼯, ⻚ and 㬵.
namespace PdfTextLayer {

// Renames glyphs in every ToUnicode map of pdf: a glyph named by a key of names is named by its value. Only
// entries that can change in place are touched (single glyphs and glyph lists; a run of consecutive glyphs
// and characters stays), so no offset of the file moves. Returns the entries changed.
int rename(QByteArray& pdf, const QHash<char16_t, char16_t>& names);

}  // namespace PdfTextLayer
