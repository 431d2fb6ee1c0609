/*
 * Finds the UTF-16 units that XML 1.0 cannot carry and rebuilds the text without them. Both public
 * text functions share one scan-and-copy routine and differ only in the replacement they pass. The
 * scan pairs surrogates itself, so isXmlChar sees single units there.
 */
#include "provka/core/xml_text.h"

#include <optional>

namespace provka {
namespace {

// Index of the first character XML cannot carry, or -1. A surrogate pair
// counts as the one character it encodes.
qsizetype firstNonXml(const QString &text, qsizetype from)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                ++i;
                continue;
            }
            // Only this unit is bad; the next is tested on its own. A lone low surrogate is caught
            // by isXmlChar instead.
            return i;
        }
        if (!isXmlChar(u))
            return i;
    }
    return -1;
}

QString withNonXmlChars(const QString &text, std::optional<QChar> replacement)
{
    qsizetype bad = firstNonXml(text, 0);
    if (bad < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (bad >= 0) {
        out += QStringView(text).mid(start, bad - start);
        if (replacement)
            out += *replacement;
        // Adjacent bad units each count: in "a", U+0001, U+0002, "b" the second pass copies an
        // empty piece, giving two replacements.
        start = bad + 1;
        bad = firstNonXml(text, start);
    }
    out += QStringView(text).mid(start);
    return out;
}

}  // namespace

bool isXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c <= 0xD7FF)
        return true;
    if (c < 0xE000)
        return false;  // surrogates
    if (c <= 0xFFFD)
        return true;
    return c >= 0x10000 && c <= 0x10FFFF;
}

QString replaceNonXmlChars(const QString &text) { return withNonXmlChars(text, QChar(QChar::ReplacementCharacter)); }

QString removeNonXmlChars(const QString &text) { return withNonXmlChars(text, std::nullopt); }

}  // namespace provka
