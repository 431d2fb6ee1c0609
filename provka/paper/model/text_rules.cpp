/*
 * Turns raw paper text into pieces, numerals, field numbers and scores, and scores back into text.
 * The functions keep no state that changes between calls. A numeral or letter out of range gives
 * an empty text or 0, whereas ParseScore throws, because a score of 0 is a valid value.
 */
#include "provka/paper/model/text_rules.h"

#include "provka/paper/model/paper_error.h"

#include <algorithm>
#include <cmath>

namespace provka {

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // In a text of blanks only, begin reaches end here, the second loop stops at once and the
    // result is empty.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QStringList SplitByText(const QString &text, const QString &separator)
{
    QStringList pieces;
    if (text.isEmpty())
        return pieces;
    // An empty separator would match without moving `from`, and the loop below would not end.
    if (separator.isEmpty())
        return {text};
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        pieces.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    pieces.append(text.mid(from));
    return pieces;
}

QString SortLetters(const QString &text)
{
    QString sorted = text;
    std::sort(sorted.begin(), sorted.end(),
              [](QChar a, QChar b) { return a.unicode() < b.unicode(); });
    return sorted;
}

QString ChineseNumeral(int n)
{
    static const QString digits[] = {QString(), QStringLiteral("一"), QStringLiteral("二"),
                                     QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"),
                                     QStringLiteral("六"), QStringLiteral("七"), QStringLiteral("八"),
                                     QStringLiteral("九")};
    if (n <= 0 || n >= 100)
        return {};
    if (n < 10)
        return digits[n];
    // The tens digit is left out for 10 to 19: 12 gives "十二", while 35 gives "三十五". For 20 the
    // units entry is the empty digits[0], which leaves "二十".
    const QString tens = n / 10 == 1 ? QString() : digits[n / 10];
    return tens + QStringLiteral("十") + digits[n % 10];
}

QString ParenNumeral(int n)
{
    const QString numeral = ChineseNumeral(n);
    return numeral.isEmpty() ? QString() : QStringLiteral("(") + numeral + QStringLiteral(")");
}

int OptionFieldOfLetter(const QString &letter)
{
    if (letter.size() != 1)
        return 0;
    const char16_t c = letter.at(0).unicode();
    // Capitals only: "C" gives 5 + 2 = 7. Option fields start at 5, so 0 cannot be mistaken for
    // one.
    return c >= u'A' && c <= u'G' ? 5 + (c - u'A') : 0;
}

double ParseScore(const QString &text)
{
    bool ok = false;
    const QString trimmed = TrimBlanks(text);
    double value = 0;
    // Only digits, one sign, one point and an exponent: no "inf", no "nan",
    // no hexadecimal forms.
    static const auto plain = [](const QString &t) {
        for (QChar c : t) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || u == u'.' || u == u'+' || u == u'-' || u == u'e' || u == u'E'))
                return false;
        }
        return !t.isEmpty();
    };
    if (plain(trimmed))
        value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw PaperError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString FormatScore(double value)
{
    // Negative zero also compares equal to 0, so it comes out without a sign.
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

}  // namespace provka
