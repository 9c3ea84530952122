#include "common/Money.h"

#include <cmath>

namespace {
// Beyond this, fen no longer fit a double exactly.
constexpr double MaxYuan = 1e13;
}  // namespace

namespace Money {

qint64 toFen(double yuan)
{
    if (!std::isfinite(yuan))
        return 0;
    return qint64(std::llround(yuan * 100.0));
}

double fromFen(qint64 fen)
{
    return double(fen) / 100.0;
}

QString formatFen(qint64 fen)
{
    const bool negative = fen < 0;
    const quint64 abs = negative ? quint64(-(fen + 1)) + 1 : quint64(fen);
    QString text = QString::number(abs / 100);
    const int cents = int(abs % 100);
    if (cents != 0) {
        text += QLatin1Char('.') + QString::number(cents / 10);
        if (cents % 10 != 0)
            text += QString::number(cents % 10);
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString format(double yuan)
{
    return formatFen(toFen(yuan));
}

std::optional<double> parse(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    // Chinese input methods often type full-width digits, signs and points.
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3002)  // 。
            c = QLatin1Char('.');
    }
    t.remove(QLatin1Char(','));
    // Plain decimal only: no exponents, hex or words like "inf".
    for (const QChar c : t) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+')))
            return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) >= MaxYuan)
        return std::nullopt;
    return v == 0.0 ? 0.0 : v;  // "-0" is stored as 0
}

}  // namespace Money
