#include "common/Money.h"

#include <QLocale>
#include <QtNumeric>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

bool allDigits(std::string_view s)
{
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Fen of a plain decimal: an optional sign, digits, an optional point and digits, with integer arithmetic only.
// Beyond two decimals: rounded half away from zero when roundRest, else only zeros may follow.
std::optional<qint64> decimalFen(std::string_view s, bool roundRest)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction))
        return std::nullopt;
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    // Ten digits of yuan reach MaxFen; more would overflow before the check below.
    if (whole.size() > 10)
        return std::nullopt;
    qint64 fen = 0;
    for (const char c : whole)
        fen = fen * 10 + (c - '0');
    for (size_t i = 0; i < 2; ++i)
        fen = fen * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    const std::string_view rest = fraction.size() > 2 ? fraction.substr(2) : std::string_view();
    if (roundRest) {
        if (!rest.empty() && rest.front() >= '5')
            ++fen;
    } else if (rest.find_first_not_of('0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (fen > Money::MaxFen)
        return std::nullopt;
    return negative ? -fen : fen;
}

}  // namespace

namespace Money {

std::optional<qint64> toFen(double yuan)
{
    if (!std::isfinite(yuan))
        return std::nullopt;
    const double scaled = yuan * 100.0;
    if (std::fabs(scaled) >= double(MaxFen) + 1.0)
        return std::nullopt;
    // Within 1e-3 of a half fen, the double may lie on the other side of the half than the decimal it was typed
    // as (1.005 is 1.00499999999999989…): settle it on the shortest decimal that reads back as this double.
    // Further off, the product's error (below 3e-4 up to MaxFen) cannot cross the half.
    if (std::fabs(std::fabs(scaled - std::trunc(scaled)) - 0.5) < 1e-3) {
        char digits[64];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, yuan, std::chars_format::fixed);
        if (error == std::errc())
            return decimalFen(std::string_view(digits, size_t(end - digits)), true);
    }
    const auto fen = qint64(std::round(scaled));
    if (fen > MaxFen || fen < -MaxFen)
        return std::nullopt;
    return fen;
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
    if (const std::optional<qint64> fen = toFen(yuan))
        return formatFen(*fen);
    return QString::number(yuan, 'g', QLocale::FloatingPointShortest);
}

std::optional<qint64> parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    std::string ascii;
    ascii.reserve(size_t(trimmed.size()));
    for (const QChar c : trimmed) {
        char16_t u = c.unicode();
        // Chinese input methods often type full-width digits, signs and points.
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = char16_t(u - 0xFEE0);
        else if (u == 0x3002)  // 。
            u = u'.';
        if (u > 0x7F)
            return std::nullopt;
        ascii += char(u);
    }
    return decimalFen(ascii, false);
}

Total Total::ofFen(qint64 fen)
{
    Total total;
    total.addFen(fen);
    return total;
}

void Total::add(double yuan)
{
    if (const std::optional<qint64> fen = toFen(yuan)) {
        addFen(*fen);
        return;
    }
    rest_ += yuan;
    inexact_ = true;
}

void Total::addFen(qint64 fen)
{
    qint64 sum = 0;
    if (!qAddOverflow(fen_, fen, &sum)) {
        fen_ = sum;
        return;
    }
    rest_ += fromFen(fen);
    inexact_ = true;
}

Total Total::operator-(const Total& other) const
{
    Total difference;
    difference.inexact_ = inexact_ || other.inexact_;
    difference.rest_ = rest_ - other.rest_;
    if (qSubOverflow(fen_, other.fen_, &difference.fen_)) {
        difference.fen_ = 0;
        difference.rest_ += fromFen(fen_) - fromFen(other.fen_);
        difference.inexact_ = true;
    }
    return difference;
}

QString Total::text() const
{
    return inexact_ ? format(fromFen(fen_) + rest_) : formatFen(fen_);
}

}  // namespace Money
