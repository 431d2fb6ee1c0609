#pragma once
// SOAP 1.1 document/literal messages of a wrapped operation whose input and
// output are one repeated string element (the exam service's
// examWebService(argList) -> return[]).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace provka {

inline const QString kSoap11EnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// A reply that is not a usable SOAP response: a fault, no response wrapper,
// not XML. what() says which.
struct SoapError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// <soap:Envelope><soap:Body><ns:OPERATION xmlns:ns="TNS"><ITEM>v</ITEM>...
// The items are unqualified, as the service's schema declares them. UTF-8.
QByteArray buildSoapRequest(const QString &targetNamespace, const QString &operation, const QString &itemElement,
                            const QStringList &values);

// The texts of every `itemElement` child of the `responseElement` wrapper in
// the Body, in order (a nil item gives an empty text). Throws SoapError.
QStringList parseSoapResponse(const QByteArray &body, const QString &responseElement, const QString &itemElement);

// Element text escaped for XML; carriage returns become &#13; so that the
// receiving parser does not turn CR LF into LF.
QString xmlEscapeText(const QString &text);

}  // namespace provka
