#pragma once
// The two things the exam client takes from the service's WSDL: the target
// namespace and the SOAP address of one service's port.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace provka {

struct WsdlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WsdlEndpoint {
    QString targetNamespace;
    QString location;  // soap:address location of the port
};

// Throws WsdlError when the text is not a WSDL 1.1 document, or the service,
// the port or its SOAP 1.1 address is missing.
WsdlEndpoint parseWsdl(const QByteArray &wsdl, const QString &serviceName, const QString &portName);

}  // namespace provka
