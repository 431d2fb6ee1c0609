/*
 * Splits a command line in one left-to-right scan and builds one by the inverse quoting. Both
 * directions treat a run of backslashes as a unit whose meaning is settled by the character after
 * it. They share no state, but their quoting rules have to change together or arguments no longer
 * survive the round trip.
 */
#include "platform/command_line.h"

namespace platform {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

}  // namespace

QStringList splitCommandLine(const QString &text)
{
    QStringList args;
    QString current;
    bool inArg = false;     // an argument has begun (possibly empty: "")
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (isBlank(c) && !inQuotes) {
            if (inArg) {
                args << current;
                current.clear();
                inArg = false;
            }
            ++i;
            continue;
        }
        inArg = true;
        if (c == QLatin1Char('\\')) {
            qsizetype slashes = 0;
            while (i < n && text[i] == QLatin1Char('\\')) {
                ++slashes;
                ++i;
            }
            if (i < n && text[i] == QLatin1Char('"')) {
                // Three backslashes and a quote add one backslash here and a literal quote below,
                // which is consumed so that it can't toggle grouping.
                current += QString(slashes / 2, QLatin1Char('\\'));
                if (slashes % 2) {
                    current += QLatin1Char('"');
                    ++i;
                }
                // An even count leaves the quote for the toggle below.
            } else {
                current += QString(slashes, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    // The end of the text closes the last argument even inside an open quote: "a b without a
    // closing quote gives a b.
    if (inArg)
        args << current;
    return args;
}

QString joinCommandLine(const QStringList &args)
{
    QStringList parts;
    parts.reserve(args.size());
    for (const QString &arg : args) {
        const bool wrap = arg.isEmpty() || arg.contains(QLatin1Char(' ')) || arg.contains(QLatin1Char('\t'));
        // Backslashes alone need no quoting, since splitting reads them literally when no quote
        // follows.
        if (!wrap && !arg.contains(QLatin1Char('"'))) {
            parts << arg;
            continue;
        }
        // Backslashes count only before a quote: double those, and the ones
        // before the closing quote we add.
        QString out;
        if (wrap)
            out += QLatin1Char('"');
        qsizetype slashes = 0;
        for (const QChar c : arg) {
            if (c == QLatin1Char('\\')) {
                ++slashes;
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Two pending backslashes before a quote become five: splitting halves them to
                // two, and the odd one keeps the quote literal.
                out += QString(slashes * 2 + 1, QLatin1Char('\\'));
                out += QLatin1Char('"');
            } else {
                out += QString(slashes, QLatin1Char('\\'));
                out += c;
            }
            slashes = 0;
        }
        out += QString(wrap ? slashes * 2 : slashes, QLatin1Char('\\'));
        if (wrap)
            out += QLatin1Char('"');
        parts << out;
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace platform
