/*
 * Rewrites the destination codes of ToUnicode CMaps in a PDF held in memory, so that chosen
 * characters read as others. rename() finds each "begincmap" … "endcmap" span and hands it to one
 * MapEditor. The editor walks the span's tokens, tracking whether it is inside a bfchar or bfrange
 * section and which source codes of the current entry it has read. It rewrites four-digit
 * destination codes in place through the names table and counts the tokens it changed across all
 * spans.
 */
#include "formats/PdfTextLayer.h"

#include <optional>
#include <vector>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A "<hex>" string of a CMap: where its digits start and how many there are.
struct HexToken {
    // Offset in the PDF of the token's first hex digit.
    qsizetype digits = 0;
    qsizetype count = 0;
    std::optional<quint32> value(const QByteArray& pdf) const
    {
        // More than eight digits would overflow 32 bits, so such a token has no value.
        if (count == 0 || count > 8)
            return std::nullopt;
        quint32 v = 0;
        for (qsizetype i = 0; i < count; ++i)
            v = v * 16 + quint32(hexDigit(pdf[digits + i]));
        return v;
    }
};

class MapEditor {
public:
    MapEditor(QByteArray& pdf, const QHash<char16_t, char16_t>& names) : pdf_(pdf), names_(names) {}

    int changed() const { return changed_; }

    // The entries of one "begincmap" … "endcmap".
    void edit(qsizetype begin, qsizetype end)
    {
        enum class Section { Other, Ranges, Chars } section = Section::Other;
        std::vector<HexToken> entry;  // the source codes of the entry being read
        bool inList = false;
        qsizetype i = begin;
        while (i < end) {
            const char c = pdf_[i];
            // A "<<" opens a dictionary, not a hex string, and is skipped as a unit.
            if (c == '<' && i + 1 < end && pdf_[i + 1] == '<') {
                i += 2;
            } else if (c == '<') {
                HexToken token{i + 1, 0};
                qsizetype j = i + 1;
                while (j < end && hexDigit(pdf_[j]) >= 0)
                    ++j;
                if (j >= end || pdf_[j] != '>')
                    return;  // not a CMap we understand: leave the rest as it is
                token.count = j - token.digits;
                i = j + 1;
                // In a bfrange entry the first two tokens are the low and high source codes; a
                // third is the destination.
                if (section == Section::Ranges) {
                    if (inList) {
                        rename(token);
                    } else if (entry.size() < 2) {
                        entry.push_back(token);
                    } else {
                        // One character for a range: in place only when the range is one glyph.
                        if (entry[0].value(pdf_) == entry[1].value(pdf_))
                            rename(token);
                        entry.clear();
                    }
                } else if (section == Section::Chars) {
                    // In a bfchar entry the first token is the source code and the second its
                    // destination.
                    if (entry.empty()) {
                        entry.push_back(token);
                    } else {
                        rename(token);
                        entry.clear();
                    }
                }
            } else if (c == '[') {
                // A "[" after both source codes opens a list with one destination per code, each
                // renamed on its own; anywhere else the bracket opens nothing.
                inList = section == Section::Ranges && entry.size() == 2;
                ++i;
            } else if (c == ']') {
                inList = false;
                entry.clear();
                ++i;
            } else if (isLetter(c)) {
                qsizetype j = i;
                while (j < end && isLetter(pdf_[j]))
                    ++j;
                const QByteArray word = pdf_.mid(i, j - i);
                if (word == "beginbfrange")
                    section = Section::Ranges;
                else if (word == "beginbfchar")
                    section = Section::Chars;
                else if (word == "endbfrange" || word == "endbfchar")
                    section = Section::Other;
                // Any keyword ends the entry being read, so tokens on either side of an operator
                // are never paired.
                entry.clear();
                inList = false;
                i = j;
            } else {
                ++i;
            }
        }
    }

private:
    void rename(const HexToken& token)
    {
        // Only four-digit codes, one UTF-16 unit, are looked up; longer destinations such as
        // surrogate pairs or several characters stay as they are.
        if (token.count != 4)
            return;
        const auto found = names_.constFind(char16_t(*token.value(pdf_)));
        if (found == names_.constEnd())
            return;
        static const char digits[] = "0123456789ABCDEF";
        const quint32 v = *found;
        // Writes the replacement as four uppercase hex digits over the old ones, e.g. 0x00E9 as
        // "00E9", so the file's length never changes.
        for (int k = 0; k < 4; ++k)
            pdf_[token.digits + k] = digits[(v >> (12 - 4 * k)) & 0xF];
        ++changed_;
    }

    QByteArray& pdf_;
    const QHash<char16_t, char16_t>& names_;
    int changed_ = 0;
};

}  // namespace

namespace PdfTextLayer {

int rename(QByteArray& pdf, const QHash<char16_t, char16_t>& names)
{
    // With no names there is nothing to change, and the PDF is not scanned.
    if (names.isEmpty())
        return 0;
    MapEditor editor(pdf, names);
    qsizetype from = 0;
    for (;;) {
        const qsizetype begin = pdf.indexOf("begincmap", from);
        if (begin < 0)
            break;
        const qsizetype end = pdf.indexOf("endcmap", begin);
        if (end < 0)
            break;
        editor.edit(begin, end);
        // The next search starts at this span's "endcmap", so each span is edited once.
        from = end;
    }
    return editor.changed();
}

}  // namespace PdfTextLayer
