#pragma once
// SOAP 1.1 document/literal messages of a wrapped operation whose input and
// output are one repeated string element (the exam service's
// examWebService(argList) -> return[]), named and qualified as the service's
// WSDL declares them.
#include "provka/core/wsdl.h"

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

// <soap:Envelope><soap:Body><ns:REQUEST xmlns:ns="NS"><ITEM>v</ITEM>...
// with the request wrapper and the argument items of `shape`; a qualified
// item in the wrapper's namespace is written <ns:ITEM>, one in another
// namespace gets a prefix of its own. UTF-8.
QByteArray buildSoapRequest(const SoapOperationShape &shape, const QStringList &values);

// The texts of every return item in the response wrapper of the Body, in
// order (a nil item gives an empty text). Wrapper and items are matched by
// their names; replies are taken whether their items are qualified or not.
// Throws SoapError.
QStringList parseSoapResponse(const QByteArray &body, const SoapOperationShape &shape);

// Element text escaped for XML; carriage returns become &#13; so that the
// receiving parser does not turn CR LF into LF, and characters XML cannot
// carry become U+FFFD.
QString xmlEscapeText(const QString &text);

}  // namespace provka
