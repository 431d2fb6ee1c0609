/*
 * Cuts paper text into fields under three separate rules, each scanning from left to right without
 * shared state. They differ in how they treat quotes and empty fields, so one cannot stand in for
 * another.
 */
#include "provka/paper/model/splitters.h"

namespace provka {

QStringList SplitHeaderItems(const QString &header)
{
    QStringList items;
    const qsizetype n = header.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype head = pos;
        QChar open;  // the quote of the stretch we are in, or null
        while (pos < n) {
            const QChar c = header.at(pos);
            if (!open.isNull()) {
                // Only the same quote character closes the stretch; the other kind is plain text
                // inside it. An unclosed quote makes the rest of the header one item.
                if (c == open)
                    open = QChar();
                ++pos;
                continue;
            }
            if (c == u'|' || c == u'\r' || c == u'\n')
                break;
            if (c == u'\'' || c == u'"')
                open = c;
            ++pos;
        }
        // Drops empty items, so a carriage return followed by a line feed separates once and
        // yields nothing between them.
        if (pos > head)
            items.append(header.mid(head, pos - head));
        ++pos;  // past the separator (or the end)
    }
    return items;
}

QStringList SplitDelimited(const QString &text, QChar delimiter, QChar quote)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        // A quote counts only at the start of a field. For example, "a""b"|c gives a"b and c,
        // while "a"b|c gives a, b and c. A quoted field that is never closed runs to the end of
        // the text.
        if (text.at(pos) == quote) {
            // Quoted field: up to the next quote that is not doubled.
            QString field;
            ++pos;
            while (pos < n) {
                const QChar c = text.at(pos);
                if (c == quote) {
                    if (pos + 1 < n && text.at(pos + 1) == quote) {
                        field.append(quote);
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field.append(c);
                ++pos;
            }
            fields.append(field);
        } else {
            const qsizetype head = pos;
            while (pos < n && text.at(pos) != delimiter)
                ++pos;
            fields.append(text.mid(head, pos - head));
        }
        if (pos < n && text.at(pos) == delimiter) {
            ++pos;
            // The outer loop ends here, so the empty field after a final delimiter has to be added
            // now: a| gives two fields.
            if (pos == n)
                fields.append(QString());  // trailing delimiter: empty last field
        }
    }
    return fields;
}

QStringList SplitQuestionLine(const QString &line)
{
    // Qt's split would return one empty field for an empty line; this keeps the result at no
    // fields.
    if (line.isEmpty())
        return {};
    return line.split(u'|', Qt::KeepEmptyParts);
}

}  // namespace provka
