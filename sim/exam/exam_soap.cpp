/*
 * Builds and reads the SOAP and WSDL texts of the exam service. Output is joined from strings,
 * with namespaces, URLs and values passed through xmlEscape; requests go through QXmlStreamReader,
 * so a client's choice of prefix does not matter, only the namespace. The functions keep no state.
 * The qualified setting has to be the same for WSDL, request and response, or the three disagree
 * on the namespace of the list elements.
 */
#include "sim/exam/exam_soap.h"

#include "common/xml_markup.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace sim::exam {

// Escapes text for both element content and double-quoted attributes. A carriage return becomes a
// character reference because an XML parser does not keep a literal one. Going byte by byte works
// for UTF-8, whose multi-byte characters contain no ASCII bytes.
std::string xmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// WithoutService and WithoutPort keep the document well formed and only swap the service or port
// name, so a client that looks for the expected name does not find it.
std::string wsdlDocument(const std::string &tns, const std::string &endpointUrl, WsdlShape shape, WireForm form)
{
    const std::string ns = xmlEscape(tns);
    const std::string serviceName = shape == WsdlShape::WithoutService ? "ExamQueryServiceImplService" : kServiceName;
    const std::string portName = shape == WsdlShape::WithoutPort ? "ExamQueryServiceImplPort" : kPortName;
    // Without a namespace of its own the WSDL elements carry a "wsdl:"
    // prefix, so that unprefixed references name no namespace.
    const std::string w = form.wsdlNamesNamespace ? "" : "wsdl:";
    // References follow the form: tns:examWebService with a target namespace, plain examWebService
    // without.
    const std::string t = form.wsdlNamesNamespace ? "tns:" : "";
    const std::string targetNs = form.wsdlNamesNamespace ? " targetNamespace=\"" + ns + "\"" : "";
    const std::string formDefault = form.qualified ? " elementFormDefault=\"qualified\"" : "";
    std::string d;
    d += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The two roots differ in what an unprefixed element means: a WSDL element in the first, no
    // namespace in the second.
    if (form.wsdlNamesNamespace)
        d += "<definitions xmlns:wsam=\"http://www.w3.org/2007/05/addressing/metadata\""
             " xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:tns=\"" + ns + "\""
             " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"http://schemas.xmlsoap.org/wsdl/\""
             " targetNamespace=\"" + ns + "\" name=\"" + serviceName + "\">\n";
    else
        d += "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
             " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""
             " name=\"" + serviceName + "\">\n";
    d += "<" + w + "types>\n"
         "<xsd:schema version=\"1.0\"" + targetNs + formDefault + ">\n"
         "<xsd:element name=\"examWebService\" type=\"" + t + "examWebService\"/>\n"
         "<xsd:element name=\"examWebServiceResponse\" type=\"" + t + "examWebServiceResponse\"/>\n"
         "<xsd:complexType name=\"examWebService\"><xsd:sequence>"
         "<xsd:element name=\"argList\" type=\"xsd:string\" nillable=\"true\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>"
         "</xsd:sequence></xsd:complexType>\n"
         "<xsd:complexType name=\"examWebServiceResponse\"><xsd:sequence>"
         "<xsd:element name=\"return\" type=\"xsd:string\" nillable=\"true\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>"
         "</xsd:sequence></xsd:complexType>\n"
         "</xsd:schema>\n"
         "</" + w + "types>\n";
    d += "<" + w + "message name=\"examWebService\"><" + w + "part name=\"parameters\" element=\"" + t
         + "examWebService\"/></" + w + "message>\n"
         "<" + w + "message name=\"examWebServiceResponse\"><" + w + "part name=\"parameters\" element=\"" + t
         + "examWebServiceResponse\"/></" + w + "message>\n";
    // The wsam prefix is declared only on the root with a target namespace, so the other form must
    // leave these attributes out.
    const std::string inputAction = form.wsdlNamesNamespace ? " wsam:Action=\"\"" : "";
    const std::string outputAction =
        form.wsdlNamesNamespace ? " wsam:Action=\"" + ns + "ExamWebServiceServerIface/examWebServiceResponse\"" : "";
    d += "<" + w + "portType name=\"ExamWebServiceServerIface\"><" + w + "operation name=\"examWebService\">"
         "<" + w + "input" + inputAction + " message=\"" + t + "examWebService\"/>"
         "<" + w + "output" + outputAction + " message=\"" + t + "examWebServiceResponse\"/>"
         "</" + w + "operation></" + w + "portType>\n";
    d += "<" + w + "binding name=\"ExamWebServiceServerImplPortBinding\" type=\"" + t + "ExamWebServiceServerIface\">"
         "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\" style=\"document\"/>"
         "<" + w + "operation name=\"examWebService\"><soap:operation soapAction=\"\"/>"
         "<" + w + "input><soap:body use=\"literal\"/></" + w + "input><" + w + "output><soap:body use=\"literal\"/></"
         + w + "output>"
         "</" + w + "operation></" + w + "binding>\n";
    // The binding name must equal the one declared just above and stays the same in each shape.
    // The URL is escaped because a query may hold an ampersand.
    d += "<" + w + "service name=\"" + serviceName + "\"><" + w + "port name=\"" + portName + "\" binding=\"" + t
         + "ExamWebServiceServerImplPortBinding\">"
         "<soap:address location=\"" + xmlEscape(endpointUrl) + "\"/></" + w + "port></" + w + "service>\n";
    d += "</" + w + "definitions>\n";
    return d;
}

// Returns the argList texts in order, the command first; a call without argList gives an empty
// vector. A request it does not accept throws BadRequest, whose text serveCall puts into a
// soap:Client fault.
std::vector<std::string> parseExamRequest(const std::string &body, const std::string &targetNamespace,
                                          bool qualified)
{
    QXmlStreamReader r(QByteArray::fromStdString(body));
    const QString envNs = QString::fromLatin1(kSoapEnvelopeNs);
    const QString tns = QString::fromStdString(targetNamespace);

    auto nextElement = [&r] { return suite::nextChildElement(r); };

    if (!nextElement() || r.name() != u"Envelope")
        throw BadRequest("not a SOAP envelope");
    // A SOAP 1.2 envelope has the same element name but another namespace, so it ends here.
    if (r.namespaceUri() != envNs)
        throw BadRequest("only SOAP 1.1 envelopes are accepted");
    bool inBody = false;
    // The break leaves the reader inside Body, so the next nextElement looks at Body's children.
    // Other elements are skipped whole, or their content would be taken for further children of
    // the envelope.
    while (nextElement()) {
        if (r.namespaceUri() == envNs && r.name() == u"Body") {
            inBody = true;
            break;
        }
        r.skipCurrentElement();  // headers
    }
    if (!inBody)
        throw BadRequest("the envelope has no Body");
    if (!nextElement())
        throw BadRequest("the Body is empty");
    if (r.name() != u"examWebService" || r.namespaceUri() != tns)
        throw BadRequest("Cannot find dispatch method for {" + r.namespaceUri().toString().toStdString() + "}"
                         + r.name().toString().toStdString());

    std::vector<std::string> args;
    while (nextElement()) {
        // Unqualified means no namespace at all, so an argList that inherits a default xmlns from
        // examWebService is rejected unless qualified is set.
        if (r.name() != u"argList" || r.namespaceUri() != (qualified ? tns : QString()))
            throw BadRequest("unexpected element {" + r.namespaceUri().toString().toStdString() + "}"
                             + r.name().toString().toStdString());
        // An empty argList adds an empty string and so keeps later arguments in place. A nested
        // element sets a reader error for the hasError check below.
        const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        args.push_back(text.toStdString());
    }
    // Read to the end so that a broken tail is noticed as well.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        throw BadRequest("unreadable request: " + r.errorString().toStdString());
    return args;
}

// An empty list gives a response element without children. serveCall searches for the closing tag
// by its text, so the ns2 prefix must change in both places.
std::string responseEnvelope(const std::string &targetNamespace, const std::vector<std::string> &values,
                             bool qualified)
{
    const std::string item = qualified ? "ns2:return" : "return";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                      "<ns2:examWebServiceResponse xmlns:ns2=\"" + xmlEscape(targetNamespace) + "\">";
    for (const auto &v : values)
        out += "<" + item + ">" + xmlEscape(v) + "</" + item + ">";
    out += "</ns2:examWebServiceResponse></soap:Body></soap:Envelope>";
    return out;
}

// Callers pass codes such as soap:Server, so the envelope must go on declaring the prefix soap.
std::string faultEnvelope(const std::string &faultCode, const std::string &faultString)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
           "<faultcode>" + xmlEscape(faultCode) + "</faultcode><faultstring>" + xmlEscape(faultString)
           + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
}

}  // namespace sim::exam
