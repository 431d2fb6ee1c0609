#pragma once
// The exam web service's wire format as the academy's Java service speaks
// it: its WSDL, the SOAP 1.1 request it accepts and the replies it sends.
#include <stdexcept>
#include <string>
#include <vector>

namespace sim::exam {

inline constexpr const char *kDefaultNamespace = "http://server.webservice.exam.academy/";
inline constexpr const char *kServiceName = "ExamWebServiceServerImplService";
inline constexpr const char *kPortName = "ExamWebServiceServerImplPort";
inline constexpr const char *kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

enum class WsdlShape { Complete, WithoutService, WithoutPort };

// How the service declares its messages. The academy's service leaves the
// argList and return items unqualified; a service whose schema says
// elementFormDefault="qualified" wants them in its target namespace. A WSDL
// may also name no target namespace at all, while the service still
// dispatches on its own.
struct WireForm {
    bool qualified = false;
    bool wsdlNamesNamespace = true;
};

std::string wsdlDocument(const std::string &targetNamespace, const std::string &endpointUrl,
                         WsdlShape shape = WsdlShape::Complete, WireForm form = {});

// A request the service cannot take; the text becomes the fault string.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The argList strings in order (element 0 is the command). Throws BadRequest
// on anything that is not a SOAP 1.1 envelope carrying examWebService in
// `targetNamespace` with argList children unqualified (or, when `qualified`,
// in the target namespace).
std::vector<std::string> parseExamRequest(const std::string &body, const std::string &targetNamespace,
                                          bool qualified = false);

std::string responseEnvelope(const std::string &targetNamespace, const std::vector<std::string> &values,
                             bool qualified = false);
std::string faultEnvelope(const std::string &faultCode, const std::string &faultString);

// Text escaped for element content; carriage returns become &#13; so that
// they survive the parser's line-end normalisation.
std::string xmlEscape(const std::string &text);

}  // namespace sim::exam
