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

std::string wsdlDocument(const std::string &targetNamespace, const std::string &endpointUrl,
                         WsdlShape shape = WsdlShape::Complete);

// A request the service cannot take; the text becomes the fault string.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The argList strings in order (element 0 is the command). Throws BadRequest
// on anything that is not a SOAP 1.1 envelope carrying examWebService in
// `targetNamespace` with unqualified argList children.
std::vector<std::string> parseExamRequest(const std::string &body, const std::string &targetNamespace);

std::string responseEnvelope(const std::string &targetNamespace, const std::vector<std::string> &values);
std::string faultEnvelope(const std::string &faultCode, const std::string &faultString);

// Text escaped for element content; carriage returns become &#13; so that
// they survive the parser's line-end normalisation.
std::string xmlEscape(const std::string &text);

}  // namespace sim::exam
