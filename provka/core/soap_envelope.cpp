#include "provka/core/soap_envelope.h"

#include "common/xml_markup.h"
#include "provka/core/xml_text.h"

#include <QXmlStreamReader>

namespace provka {
namespace {

using suite::nextChildElement;

// Markup inside a reply's item or fault text is read through, never
// recursively; a real item holds plain text, so nesting this deep means the
// reply is not one of the service's.
constexpr int kMaxInnerDepth = 64;

[[noreturn]] void fail(const QString &message) { throw SoapError(message.toStdString()); }

// Reads to the end of the current element. With `text` it collects the
// character data of the element and every element inside it, in document
// order. Fails on nesting deeper than kMaxInnerDepth.
void readThrough(QXmlStreamReader &r, QString *text)
{
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxInnerDepth)
                fail(QStringLiteral("reply is nested more than %1 elements deep").arg(kMaxInnerDepth));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (text)
                text->append(r.text());
            break;
        default:
            break;
        }
    }
}

QString elementText(QXmlStreamReader &r)
{
    QString text;
    readThrough(r, &text);
    return text;
}

QString faultText(QXmlStreamReader &r)
{
    QString code, text;
    while (nextChildElement(r)) {
        if (r.name() == u"faultcode")
            code = elementText(r);
        else if (r.name() == u"faultstring")
            text = elementText(r);
        else
            readThrough(r, nullptr);
    }
    return QStringLiteral("SOAP fault %1: %2").arg(code, text);
}

}  // namespace

QString xmlEscapeText(const QString &raw)
{
    return suite::escapeXml(replaceNonXmlChars(raw), suite::XmlEscapes::Text);
}

QByteArray buildSoapRequest(const SoapOperationShape &shape, const QStringList &values)
{
    // The wrapper's namespace is bound to "ns"; an item qualified in another
    // one gets "ns1", declared on the wrapper.
    auto tag = [](const QString &prefix, const QString &name) {
        return prefix.isEmpty() ? name : prefix + QLatin1Char(':') + name;
    };
    const QString wrapperPrefix = shape.request.ns.isEmpty() ? QString() : QStringLiteral("ns");
    QString itemPrefix;
    QString declarations;
    if (!wrapperPrefix.isEmpty())
        declarations += QStringLiteral(" xmlns:ns=\"%1\"").arg(xmlEscapeText(shape.request.ns));
    if (!shape.argItem.ns.isEmpty()) {
        if (shape.argItem.ns == shape.request.ns) {
            itemPrefix = wrapperPrefix;
        } else {
            itemPrefix = QStringLiteral("ns1");
            declarations += QStringLiteral(" xmlns:ns1=\"%1\"").arg(xmlEscapeText(shape.argItem.ns));
        }
    }
    const QString wrapper = tag(wrapperPrefix, shape.request.name);
    const QString item = tag(itemPrefix, shape.argItem.name);

    QString x;
    x += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>");
    x += QStringLiteral("<%1%2>").arg(wrapper, declarations);
    for (const QString &v : values)
        x += QStringLiteral("<%1>%2</%1>").arg(item, xmlEscapeText(v));
    x += QStringLiteral("</%1></soap:Body></soap:Envelope>").arg(wrapper);
    return x.toUtf8();
}

QStringList parseSoapResponse(const QByteArray &body, const SoapOperationShape &shape)
{
    const QString &responseElement = shape.response.name;
    const QString &itemElement = shape.returnItem.name;
    QXmlStreamReader r(body);
    if (!nextChildElement(r))
        fail(r.hasError() ? QStringLiteral("reply is not XML: %1").arg(r.errorString())
                          : QStringLiteral("reply has no XML element"));
    if (r.name() != u"Envelope" || r.namespaceUri() != kSoap11EnvelopeNs)
        fail(QStringLiteral("reply is not a SOAP 1.1 envelope but {%1}%2")
                 .arg(r.namespaceUri().toString(), r.name().toString()));
    bool inBody = false;
    while (nextChildElement(r)) {
        if (r.name() == u"Body" && r.namespaceUri() == kSoap11EnvelopeNs) {
            inBody = true;
            break;
        }
        readThrough(r, nullptr);
    }
    if (!inBody)
        fail(r.hasError() ? QStringLiteral("reply is not XML: %1").arg(r.errorString())
                          : QStringLiteral("the envelope has no Body"));
    if (!nextChildElement(r))
        fail(r.hasError() ? QStringLiteral("reply is not XML: %1").arg(r.errorString())
                          : QStringLiteral("the Body is empty"));
    if (r.name() == u"Fault" && r.namespaceUri() == kSoap11EnvelopeNs)
        fail(faultText(r));
    if (r.name() != responseElement)
        fail(QStringLiteral("expected %1 but the Body holds %2").arg(responseElement, r.name().toString()));

    QStringList values;
    while (nextChildElement(r)) {
        if (r.name() == itemElement)
            values << elementText(r);
        else
            readThrough(r, nullptr);
    }
    // The rest must be well-formed too: a reply cut short is not a reply.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        fail(QStringLiteral("reply is not XML: %1").arg(r.errorString()));
    return values;
}

}  // namespace provka
