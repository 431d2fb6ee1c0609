/*
 * Splits a command line in one left-to-right pass: parse clears the old result, fills the switch
 * table, then takes what is left as the trailing argument. The lookups scan that table, so they
 * answer for the last parsed line. For /a:1 /b "x y" the table holds a with value 1 and b without
 * a value, and the trailing argument is x y. lineFromArguments goes the other way and quotes so
 * that parse finds the same pieces.
 */
#include "common/qr_command_parse.h"

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

void QrCommandParse::parse(const QString &line)
{
    m_line = line.left(kMaxLineLength);
    for (auto &s : m_switches)
        s = Switch{};
    m_count = 0;
    m_trailing.reset();

    const QString &t = m_line;
    const qsizetype n = t.size();
    qsizetype p = 0;
    for (;;) {
        while (p < n && isBlank(t[p]))
            ++p;
        // At the 32-switch limit the scan stops on the next "/", so a 33rd switch and all after it
        // become the trailing argument.
        if (p >= n || t[p] != QLatin1Char('/') || m_count >= kMaxSwitches)
            break;
        ++p;  // past the "/"
        if (p < n && isBlank(t[p]))
            continue;  // a lone "/" is skipped
        if (p >= n)
            break;
        const qsizetype nameStart = p;
        while (p < n && !isBlank(t[p]) && t[p] != QLatin1Char(':'))
            ++p;
        Switch &sw = m_switches[m_count++];
        sw.name = t.mid(nameStart, p - nameStart);
        if (p >= n)
            break;
        if (isBlank(t[p])) {
            ++p;
            continue;
        }
        ++p;  // past the ":"
        if (p < n && t[p] == QLatin1Char('"')) {
            const qsizetype valueStart = p + 1;
            qsizetype close = t.indexOf(QLatin1Char('"'), valueStart);
            if (close < 0)
                close = n;
            // An empty value, as in /a:"", is stored as absent; only hasSwitch then shows that the
            // switch was given.
            sw.value = nonEmpty(t.mid(valueStart, close - valueStart));
            // Whatever follows the closing quote up to the next blank is passed over.
            p = close;
            while (p < n && !isBlank(t[p]))
                ++p;
        } else {
            // Only a blank ends an unquoted value, so later colons stay in it: /u:h:80 gives u the
            // value h:80.
            const qsizetype valueStart = p;
            while (p < n && !isBlank(t[p]))
                ++p;
            sw.value = nonEmpty(t.mid(valueStart, p - valueStart));
        }
        if (p < n)
            ++p;  // past the blank
    }

    // A quoted trailing argument ends at its closing quote and drops what follows; an unquoted one
    // keeps its inner and final blanks.
    if (p < n && t[p] == QLatin1Char('"')) {
        qsizetype close = t.indexOf(QLatin1Char('"'), p + 1);
        if (close < 0)
            close = n;
        m_trailing = nonEmpty(t.mid(p + 1, close - p - 1));
    } else {
        m_trailing = nonEmpty(t.mid(p));
    }
}

int QrCommandParse::indexOf(const QString &name) const
{
    const QString wanted = name.startsWith(QLatin1Char('/')) ? name.mid(1) : name;
    for (int i = 0; i < m_count; ++i)
        if (m_switches[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool QrCommandParse::hasSwitch(const QString &name) const { return indexOf(name) >= 0; }

std::optional<QString> QrCommandParse::switchValue(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        return std::nullopt;
    return m_switches[i].value;
}

QString QrCommandParse::switchName(int index) const
{
    return index >= 0 && index < m_count ? m_switches[index].name : QString();
}

QString QrCommandParse::lineFromArguments(const QStringList &args)
{
    QStringList parts;
    for (const QString &a : args) {
        const bool hasBlank = a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t'));
        if (!hasBlank) {
            parts << a;
            continue;
        }
        const qsizetype colon = a.indexOf(QLatin1Char(':'));
        // At least one of the two positions is found here, because arguments without a blank were
        // handled above.
        const qsizetype firstBlank = [&] {
            const qsizetype s = a.indexOf(QLatin1Char(' ')), tab = a.indexOf(QLatin1Char('\t'));
            return s < 0 ? tab : (tab < 0 ? s : qMin(s, tab));
        }();
        // The colon must come before the first blank, or parse would end the name early: "/n:a b"
        // becomes /n:"a b", but "/n a:b" is quoted whole.
        if (a.startsWith(QLatin1Char('/')) && colon > 0 && colon < firstBlank)
            parts << a.left(colon + 1) + QLatin1Char('"') + a.mid(colon + 1) + QLatin1Char('"');
        else
            parts << QLatin1Char('"') + a + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}
