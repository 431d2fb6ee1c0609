#pragma once
// Small pieces of reading and writing XML that several programs share.
#include <QString>

class QXmlStreamReader;

namespace suite {

// Moves `r` to the next child element of the current element: true on its
// start tag, false at the current element's end (or the document's).
bool nextChildElement(QXmlStreamReader &r);

enum class XmlEscapes {
    Text,       // & < > " and CR as references
    Attribute,  // those, and ' TAB LF, which a reader would otherwise change
};

// `text` with the characters of `which` written as references.
QString escapeXml(const QString &text, XmlEscapes which);

}  // namespace suite
