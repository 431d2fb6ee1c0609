#pragma once
// What the exam client takes from the service's WSDL: the target namespace,
// the SOAP address of one service's port and, where the WSDL describes it,
// the shape of one document/literal operation whose request and response
// each wrap one repeated element.
#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace provka {

struct WsdlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An element name; an empty namespace means the element is unqualified.
struct XmlName {
    QString ns;
    QString name;
    bool operator==(const XmlName &) const = default;
};

// The request wrapper and the element repeated inside it, the response
// wrapper and the element repeated inside that.
struct SoapOperationShape {
    XmlName request;
    XmlName argItem;
    XmlName response;
    XmlName returnItem;
    bool operator==(const SoapOperationShape &) const = default;
};

struct WsdlEndpoint {
    QString targetNamespace;
    QString location;  // soap:address location of the port
    // Empty when the WSDL does not describe the operation.
    std::optional<SoapOperationShape> operation;
};

// `fallbackNamespace` stands for the target namespace of a WSDL that names
// none (and for the namespace of its operation's wrapper elements). Throws
// WsdlError when the text is not a WSDL 1.1 document, there is no target
// namespace either way, the service, the port or its SOAP 1.1 address is
// missing, or the operation is described but not as a document/literal
// operation of one repeated element in and out. When the message elements
// are declared outside the WSDL (an imported schema), the operation gives
// its wrapper names and leaves the item names empty.
WsdlEndpoint parseWsdl(const QByteArray &wsdl, const QString &serviceName, const QString &portName,
                       const QString &operationName = {}, const QString &fallbackNamespace = {});

}  // namespace provka
