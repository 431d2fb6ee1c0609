#include "provka/core/wsdl.h"

#include <QDomDocument>

namespace provka {
namespace {

const QString kWsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString kWsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");

[[noreturn]] void fail(const QString &message) { throw WsdlError(message.toStdString()); }

QDomElement childNamed(const QDomElement &parent, const QString &ns, const QString &localName,
                       const QString &nameAttribute)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.namespaceURI() == ns && e.localName() == localName && e.attribute(QStringLiteral("name")) == nameAttribute)
            return e;
    return {};
}

}  // namespace

WsdlEndpoint parseWsdl(const QByteArray &wsdl, const QString &serviceName, const QString &portName)
{
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    if (!doc.setContent(wsdl, true, &error, &line, &column))
        fail(QStringLiteral("WSDL is not XML: %1 (line %2, column %3)").arg(error).arg(line).arg(column));
    const QDomElement root = doc.documentElement();
    if (root.namespaceURI() != kWsdlNs || root.localName() != QLatin1String("definitions"))
        fail(QStringLiteral("not a WSDL document"));

    WsdlEndpoint out;
    out.targetNamespace = root.attribute(QStringLiteral("targetNamespace"));
    if (out.targetNamespace.isEmpty())
        fail(QStringLiteral("WSDL has no target namespace"));
    const QDomElement service = childNamed(root, kWsdlNs, QStringLiteral("service"), serviceName);
    if (service.isNull())
        fail(QStringLiteral("WSDL has no service %1").arg(serviceName));
    const QDomElement port = childNamed(service, kWsdlNs, QStringLiteral("port"), portName);
    if (port.isNull())
        fail(QStringLiteral("WSDL service %1 has no port %2").arg(serviceName, portName));
    for (QDomElement e = port.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.namespaceURI() == kWsdlSoapNs && e.localName() == QLatin1String("address")) {
            out.location = e.attribute(QStringLiteral("location")).trimmed();
            break;
        }
    }
    if (out.location.isEmpty())
        fail(QStringLiteral("WSDL port %1 has no SOAP address").arg(portName));
    return out;
}

}  // namespace provka
