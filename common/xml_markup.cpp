/*
 * Steps through the child elements of an XML element and escapes text for writing into XML.
 */
#include "common/xml_markup.h"

#include <QXmlStreamReader>

namespace suite {

// The caller must read or skip a found child to its end tag before the next call, or the search
// goes down into that child.
bool nextChildElement(QXmlStreamReader &r)
{
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            return true;
        if (r.isEndElement())
            return false;
    }
    // Malformed input ends here too, since atEnd() is also true after an error.
    return false;
}

QString escapeXml(const QString &text, XmlEscapes which)
{
    const bool attribute = which == XmlEscapes::Attribute;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // Escaped in both modes, as XML readers turn a literal CR into LF.
        case '\r': out += QLatin1String("&#13;"); break;
        case '\'': out += attribute ? QLatin1String("&apos;") : QLatin1String("'"); break;
        case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace suite
