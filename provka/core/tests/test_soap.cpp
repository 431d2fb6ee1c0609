/*
 * Exercises the client's SOAP 1.1 layer on documents held in memory: building requests, reading
 * responses, dealing with characters XML cannot carry, and reading a WSDL. A SoapOperationShape
 * ties the parts together, as it names the wrapper and item elements in both directions: parseWsdl
 * can derive one, buildSoapRequest writes by it and parseSoapResponse reads by it. Requests are
 * mostly checked by parsing them back, so that namespaces count and prefixes do not. The WSDL
 * texts are written inline or generated by the simulator.
 */
#include "provka/core/soap_envelope.h"
#include "provka/core/wsdl.h"
#include "provka/core/xml_text.h"
#include "sim/exam/exam_soap.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <ostream>

// Internal linkage matters here, as another test source defines the same function and two external
// definitions would clash in one program.
[[maybe_unused]] static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace provka {
// This overload sits in provka because gtest finds PrintTo through the namespace of the argument's
// type. The form is {namespace}name, so an unqualified item shows as {}argList.
[[maybe_unused]] static void PrintTo(const XmlName &n, std::ostream *os)
{
    *os << '{' << n.ns.toStdString() << '}' << n.name.toStdString();
}
}  // namespace provka

using namespace provka;

namespace {

// Has to stand before kUnqualified, which copies it while being initialised; objects in one source
// file are initialised in the order of their definitions.
const QString kTns = QStringLiteral("http://server.webservice.exam.academy/");

// The academy's own service: items unqualified.
const SoapOperationShape kUnqualified{{kTns, QStringLiteral("examWebService")},
                                      {QString(), QStringLiteral("argList")},
                                      {kTns, QStringLiteral("examWebServiceResponse")},
                                      {QString(), QStringLiteral("return")}};

// Wraps the given body in a SOAP 1.1 envelope. Its prefix is S, while the client writes soap, so a
// reader that looked at prefixes instead of namespaces would fail.
QByteArray response(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           + inner + "</S:Body></S:Envelope>";
}

QStringList parse(const QByteArray &body) { return parseSoapResponse(body, kUnqualified); }

// Every item of the request wrapper: {namespace}name and text.
struct RequestItems {
    XmlName wrapper;
    QList<XmlName> names;
    QStringList texts;
};

// Finds elements by nesting depth: Envelope is 1, Body 2, the operation's wrapper 3 and its items
// 4. Names are recorded with their resolved namespace, so the choice of prefix does not influence
// a comparison.
RequestItems readRequest(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    RequestItems out;
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement())
            --depth;
        if (!r.isStartElement())
            continue;
        ++depth;
        if (depth == 3) {
            out.wrapper = {r.namespaceUri().toString(), r.name().toString()};
        } else if (depth == 4) {
            out.names << XmlName{r.namespaceUri().toString(), r.name().toString()};
            // readElementText() also consumes the item's end tag, so the loop never sees it and
            // the depth has to be lowered by hand. Without that the second item would be counted
            // at depth 5 and be missed.
            out.texts << r.readElementText();
            --depth;
        }
    }
    // EXPECT is needed because gtest's fatal ASSERT macros can only be used in functions returning
    // void. The request is printed along with the parser's error.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << "\n" << xml.toStdString();
    return out;
}

}  // namespace

TEST(SoapEnvelope, RequestCarriesEveryArgumentUnqualifiedInTheOperationsNamespace)
{
    // The values cover markup characters, an empty text, blanks only and line ends. An XML parser
    // turns a raw CR LF into a single LF, so "A1=B\r\n" comes back whole only if the CR was
    // written as a character reference.
    const QStringList args = {QStringLiteral("saveAnswer"), QStringLiteral("考试&<答案>\"'"), QString(),
                              QStringLiteral("  "), QStringLiteral("A1=B\r\nA2=C\r\n")};
    const RequestItems seen = readRequest(buildSoapRequest(kUnqualified, args));
    EXPECT_EQ(seen.wrapper, kUnqualified.request);
    EXPECT_EQ(seen.texts, args);
    for (const XmlName &n : seen.names)
        EXPECT_EQ(n, (XmlName{QString(), QStringLiteral("argList")}));
}

// The academy's service has always been sent exactly these bytes.
TEST(SoapEnvelope, UnqualifiedRequestKeepsItsBytes)
{
    // Parsing back would also accept other prefixes, another attribute order or extra blanks, so
    // this request is compared as text. The second argument "e&1" shows the escaping, as it must
    // appear as e&amp;1.
    EXPECT_EQ(buildSoapRequest(kUnqualified, {QStringLiteral("queryClientVersion"), QStringLiteral("e&1")}),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>"
                         "<ns:examWebService xmlns:ns=\"http://server.webservice.exam.academy/\">"
                         "<argList>queryClientVersion</argList><argList>e&amp;1</argList>"
                         "</ns:examWebService></soap:Body></soap:Envelope>"));
}

TEST(SoapEnvelope, ItemsAreQualifiedAsTheShapeSays)
{
    const QString other = QStringLiteral("urn:items");
    struct Row {
        const char *name;
        XmlName wrapper;
        XmlName item;
    };
    // The rows cover items in the wrapper's namespace, in a foreign one, and next to a wrapper
    // that has none. An item must not pick up a namespace from its wrapper by accident, nor lose
    // its own.
    const Row rows[] = {
        {"qualified in the wrapper's namespace", {kTns, "examWebService"}, {kTns, "argList"}},
        {"qualified in another namespace", {kTns, "examWebService"}, {other, "arg"}},
        {"wrapper without a namespace", {QString(), "examWebService"}, {QString(), "argList"}},
        {"wrapper without, item with a namespace", {QString(), "examWebService"}, {other, "argList"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the request half of the copied shape is changed, since building a request is all
        // that is tested here. Two arguments must give two items of the same name.
        SoapOperationShape shape = kUnqualified;
        shape.request = row.wrapper;
        shape.argItem = row.item;
        const QStringList args = {QStringLiteral("echo"), QStringLiteral("中文")};
        const RequestItems seen = readRequest(buildSoapRequest(shape, args));
        EXPECT_EQ(seen.wrapper, row.wrapper);
        EXPECT_EQ(seen.names, (QList<XmlName>{row.item, row.item}));
        EXPECT_EQ(seen.texts, args);
    }
}

// Pasted control characters, a surrogate without its partner and the two
// non-characters made the request malformed, so the answers never arrived.
TEST(SoapEnvelope, CharactersXmlCannotCarryBecomeReplacementCharacters)
{
    // These are the two halves of U+1F600: D83D followed by DE00 is one valid character, but
    // either half alone cannot be written in XML.
    const QChar loneHigh(char16_t(0xD83D)), loneLow(char16_t(0xDE00));
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600
    struct Row {
        // Each input has two expected results, one with U+FFFD put in for every bad unit and one
        // with the bad units dropped.
        QString in, replaced, removed;
    };
    const QString fffd(QChar::ReplacementCharacter);
    // Tab, LF, CR, U+007F and U+0085 are allowed and stay. The two halves in the wrong order, low
    // before high, form no pair and give two replacements. A U+FFFD that was already in the text
    // is an ordinary character, so removal keeps it.
    const Row rows[] = {
        {QStringLiteral("a") + QChar(0x01) + QStringLiteral("b"), "a" + fffd + "b", "ab"},
        {QString(QChar(0x00)) + QChar(0x08) + QChar(0x0B) + QChar(0x0C) + QChar(0x1F), fffd.repeated(5), ""},
        {QStringLiteral("\t\n\r\x7F\u0085 "), QStringLiteral("\t\n\r\x7F\u0085 "), QStringLiteral("\t\n\r\x7F\u0085 ")},
        {QStringLiteral("x") + loneHigh, "x" + fffd, "x"},
        {loneLow + QStringLiteral("x"), fffd + "x", "x"},
        {QString(loneLow) + loneHigh, fffd + fffd, ""},
        {pair + loneHigh + pair, pair + fffd + pair, pair + pair},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF) + fffd + QChar(0xE000) + QChar(0xD7FF),
         fffd + fffd + fffd + QChar(0xE000) + QChar(0xD7FF), fffd + QChar(0xE000) + QChar(0xD7FF)},
        {QStringLiteral("答:第一行\r\n第二行"), QStringLiteral("答:第一行\r\n第二行"), QStringLiteral("答:第一行\r\n第二行")},
    };
    for (const Row &row : rows) {
        // The input is traced as hex because many of these characters cannot be shown in a
        // message.
        SCOPED_TRACE(row.in.toUtf8().toHex().toStdString());
        EXPECT_EQ(replaceNonXmlChars(row.in), row.replaced);
        EXPECT_EQ(removeNonXmlChars(row.in), row.removed);
        // The request stays well-formed and carries the replaced text.
        EXPECT_EQ(readRequest(buildSoapRequest(kUnqualified, {QStringLiteral("saveAnswer"), row.in})).texts,
                  (QStringList{QStringLiteral("saveAnswer"), row.replaced}));
    }
    // These are mostly the edges of the allowed ranges, and the second loop takes their neighbours
    // outside: D7FF is allowed and D800 is not, FFFD is and FFFE is not, 10FFFF is and 110000 is
    // not. The surrogates are written as casts because a character literal cannot name them.
    for (char32_t c : {U'\t', U'\n', U'\r', U' ', U'\uD7FF', U'\uE000', U'\uFFFD', U'\U00010000', U'\U0010FFFF'})
        EXPECT_TRUE(isXmlChar(c)) << std::hex << unsigned(c);
    for (char32_t c : {U'\0', char32_t(0x1F), char32_t(0xD800), char32_t(0xDFFF), char32_t(0xFFFE), char32_t(0xFFFF),
                       char32_t(0x110000)})
        EXPECT_FALSE(isXmlChar(c)) << std::hex << unsigned(c);
}

TEST(SoapEnvelope, ResponseValuesInOrderWithTextKeptExactly)
{
    // Six items must give six values, so an empty or nil item yields an empty string and is not
    // skipped, which would shift the later positions. The wrapper's namespace here is "x" and not
    // kTns, so the local name is enough to find it. The reference &#13; followed by a line feed
    // arrives as CR LF.
    EXPECT_EQ(parse(response("<ns2:examWebServiceResponse xmlns:ns2=\"x\">"
                             "<return>INFO_2000</return><return/><return>  </return>"
                             "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>"
                             "<return>a&amp;b&lt;c&#13;\nd</return><return>中文</return>"
                             "</ns2:examWebServiceResponse>")),
              (QStringList{QStringLiteral("INFO_2000"), QString(), QStringLiteral("  "), QString(),
                           QStringLiteral("a&b<c\r\nd"), QStringLiteral("中文")}));
    // A wrapper without items is a valid reply with no values, unlike a body without a wrapper,
    // which raises.
    EXPECT_TRUE(parse(response("<ns2:examWebServiceResponse xmlns:ns2=\"x\"/>")).isEmpty());
}

TEST(SoapEnvelope, ResponseIsReadByTheShapesNamesQualifiedOrNot)
{
    // Renames the returned item, so that a reader with the name "return" built in would find
    // nothing.
    SoapOperationShape shape = kUnqualified;
    shape.returnItem = {kTns, QStringLiteral("examWebServiceResult")};
    const QByteArray qualified = response("<t:examWebServiceResponse xmlns:t=\"http://server.webservice.exam.academy/\">"
                                          "<t:examWebServiceResult>INFO_2000</t:examWebServiceResult>"
                                          "<t:other>skipped</t:other>"
                                          "<t:examWebServiceResult>中文</t:examWebServiceResult>"
                                          "</t:examWebServiceResponse>");
    const QStringList values = {QStringLiteral("INFO_2000"), QStringLiteral("中文")};
    // Both values are found and t:other between them is passed over without an error.
    EXPECT_EQ(parseSoapResponse(qualified, shape), values);
    // The replacement works on a copy and strips the prefix from opening and closing tags, leaving
    // the items unqualified while the shape still names a namespace. The untouched original is
    // needed for the last check.
    EXPECT_EQ(parseSoapResponse(QByteArray(qualified).replace("t:examWebServiceResult", "examWebServiceResult"), shape),
              values);
    // The academy's names are not taken for the declared ones.
    EXPECT_TRUE(parse(qualified).isEmpty());
}

TEST(SoapEnvelope, UnusableRepliesRaise)
{
    // Besides text that is not XML, the list holds well-formed documents that must also raise: an
    // HTML page, an envelope of another SOAP version, a fault, a wrapper with another name and an
    // empty body.
    const QByteArray bad[] = {
        "",
        "Service temporarily unavailable",
        "<html><body>500</body></html>",
        // SOAP 1.2 envelope
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
        "<examWebServiceResponse><return>x</return></examWebServiceResponse></e:Body></e:Envelope>",
        response("<S:Fault><faultcode>S:Server</faultcode><faultstring>boom</faultstring></S:Fault>"),
        response("<ns2:otherResponse xmlns:ns2=\"x\"><return>x</return></ns2:otherResponse>"),
        response(""),
        // cut off before its closing tags
        response("<ns2:examWebServiceResponse xmlns:ns2=\"x\"><return>x</return>").left(150),
    };
    for (const QByteArray &body : bad)
        EXPECT_THROW(parse(body), SoapError) << body.toStdString();
}

TEST(Wsdl, EndpointAndNamespaceOfTheNamedServiceAndPort)
{
    const QByteArray wsdl =
        "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
        " xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" targetNamespace=\"urn:tns\">"
        "<service name=\"Other\"><port name=\"P\"><soap:address location=\"http://wrong/1\"/></port></service>"
        "<service name=\"S\">"
        "<port name=\"Q\"><soap:address location=\"http://wrong/2\"/></port>"
        "<port name=\"P\"><soap12:address location=\"http://wrong/3\"/><soap:address location=\" http://h:81/ep \"/></port>"
        "</service></definitions>";
    const WsdlEndpoint ep = parseWsdl(wsdl, QStringLiteral("S"), QStringLiteral("P"));
    EXPECT_EQ(ep.targetNamespace, QStringLiteral("urn:tns"));
    // The location is written with a blank on each side in the document and must come back
    // trimmed.
    EXPECT_EQ(ep.location, QStringLiteral("http://h:81/ep"));
    // No operation name was passed, so the result has an endpoint but no shape.
    EXPECT_FALSE(ep.operation);

    EXPECT_THROW(parseWsdl(wsdl, QStringLiteral("Missing"), QStringLiteral("P")), WsdlError);
    EXPECT_THROW(parseWsdl(wsdl, QStringLiteral("S"), QStringLiteral("Missing")), WsdlError);
    // Both names exist, but Q belongs to service S, so the port must be looked up inside the named
    // service.
    EXPECT_THROW(parseWsdl(wsdl, QStringLiteral("Other"), QStringLiteral("Q")), WsdlError);
    EXPECT_THROW(parseWsdl("not xml", QStringLiteral("S"), QStringLiteral("P")), WsdlError);
    EXPECT_THROW(parseWsdl(wsdl.left(wsdl.size() / 2), QStringLiteral("S"), QStringLiteral("P")), WsdlError);
    // A port with only a SOAP 1.2 address is no use to a SOAP 1.1 client.
    const QByteArray only12 =
        "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\""
        " targetNamespace=\"urn:tns\"><service name=\"S\"><port name=\"P\"><soap12:address location=\"http://h/x\"/>"
        "</port></service></definitions>";
    EXPECT_THROW(parseWsdl(only12, QStringLiteral("S"), QStringLiteral("P")), WsdlError);
}

TEST(Wsdl, OperationShapeOfTheSimulatedServiceInEachForm)
{
    const QString ep = QStringLiteral("http://h:1/ws/ep");
    // Generates a complete WSDL with the simulator and parses it for examWebService. By the checks
    // below, the first flag of the form qualifies the items and the second makes the document name
    // its namespace; the default form is unqualified with a namespace.
    auto parsed = [&](sim::exam::WireForm form, const QString &fallback = {}) {
        const std::string text = sim::exam::wsdlDocument(kTns.toStdString(), ep.toStdString(),
                                                         sim::exam::WsdlShape::Complete, form);
        return parseWsdl(QByteArray::fromStdString(text), QStringLiteral("ExamWebServiceServerImplService"),
                         QStringLiteral("ExamWebServiceServerImplPort"), QStringLiteral("examWebService"), fallback);
    };
    const WsdlEndpoint unqualified = parsed({});
    EXPECT_EQ(unqualified.targetNamespace, kTns);
    EXPECT_EQ(unqualified.location, ep);
    ASSERT_TRUE(unqualified.operation);
    EXPECT_EQ(*unqualified.operation, kUnqualified);

    const WsdlEndpoint qualified = parsed({true, true});
    ASSERT_TRUE(qualified.operation);
    // Qualification changes the items only; the wrappers are in the service's namespace in both
    // forms.
    EXPECT_EQ(qualified.operation->request, kUnqualified.request);
    EXPECT_EQ(qualified.operation->argItem, (XmlName{kTns, QStringLiteral("argList")}));
    EXPECT_EQ(qualified.operation->response, kUnqualified.response);
    EXPECT_EQ(qualified.operation->returnItem, (XmlName{kTns, QStringLiteral("return")}));

    // A WSDL that names no namespace takes the configured one, and without
    // one it cannot be used.
    const WsdlEndpoint unnamed = parsed({false, false}, QStringLiteral("urn:configured"));
    EXPECT_EQ(unnamed.targetNamespace, QStringLiteral("urn:configured"));
    ASSERT_TRUE(unnamed.operation);
    // The configured namespace reaches the wrapper but not the items, since an unqualified item
    // has no namespace whatever the service's one is. In the qualified form below it reaches the
    // items too.
    EXPECT_EQ(unnamed.operation->request, (XmlName{QStringLiteral("urn:configured"), QStringLiteral("examWebService")}));
    EXPECT_EQ(unnamed.operation->argItem, kUnqualified.argItem);
    EXPECT_EQ(unnamed.operation->returnItem, kUnqualified.returnItem);
    const WsdlEndpoint unnamedQualified = parsed({true, false}, QStringLiteral("urn:configured"));
    ASSERT_TRUE(unnamedQualified.operation);
    EXPECT_EQ(unnamedQualified.operation->argItem, (XmlName{QStringLiteral("urn:configured"), QStringLiteral("argList")}));
    EXPECT_EQ(unnamedQualified.operation->returnItem, (XmlName{QStringLiteral("urn:configured"), QStringLiteral("return")}));
    EXPECT_THROW(parsed({false, false}), WsdlError);
    // A WSDL's own namespace wins over the setting.
    EXPECT_EQ(parsed({}, QStringLiteral("urn:configured")).targetNamespace, kTns);
}

TEST(Wsdl, ItemNamesAndQualificationComeFromTheSchema)
{
    // Builds a WSDL around the given schemas and input part. The way to the shape runs from the
    // port over its binding to the port type, then to the messages and the elements their parts
    // name. The port type Other offers the same operation with a message that does not exist, so a
    // search by operation name alone would go wrong. Both texts go in by one arg() call, which
    // does not look for place markers inside the inserted text.
    auto wsdl = [](const QString &schemas, const QString &inputPart) {
        return QStringLiteral(
                   "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
                   " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"urn:tns\" targetNamespace=\"urn:tns\">"
                   "<types>%1</types>"
                   "<message name=\"in\"><part name=\"p\" %2/></message>"
                   "<message name=\"out\"><part name=\"p\" element=\"tns:examWebServiceResponse\"/></message>"
                   "<portType name=\"Other\"><operation name=\"examWebService\"><input message=\"tns:none\"/></operation></portType>"
                   "<portType name=\"PT\"><operation name=\"examWebService\"><input message=\"tns:in\"/>"
                   "<output message=\"tns:out\"/></operation></portType>"
                   "<binding name=\"B\" type=\"tns:PT\"/>"
                   "<service name=\"S\"><port name=\"P\" binding=\"tns:B\"><soap:address location=\"http://h/ep\"/></port></service>"
                   "</definitions>")
            .arg(schemas, inputPart)
            .toUtf8();
    };
    const QString element = QStringLiteral("element=\"tns:examWebService\"");
    // The item "return" states no form of its own, so the schema around it decides: with
    // elementFormDefault="qualified" it is in urn:tns, otherwise in no namespace.
    const QString response = QStringLiteral(
        "<xs:element name=\"examWebServiceResponse\"><xs:complexType><xs:sequence>"
        "<xs:element name=\"return\" type=\"xs:string\" maxOccurs=\"unbounded\"/></xs:sequence></xs:complexType></xs:element>");
    const XmlName request{QStringLiteral("urn:tns"), QStringLiteral("examWebService")};
    struct Row {
        const char *name;
        QString schemas;
        XmlName arg, ret;
    };
    // A form attribute on an element wins over the schema's default, in either direction. An item
    // given by ref takes name and namespace from the declaration it points to, here
    // {urn:items}item. When the schema is only imported, the wrappers are still known from the
    // message parts, and the item names stay empty instead of raising.
    const Row rows[] = {
        {"anonymous type, item qualified by its form",
         "<xs:schema targetNamespace=\"urn:tns\"><xs:element name=\"examWebService\"><xs:complexType><xs:sequence>"
         "<xs:element name=\"arg\" form=\"qualified\" type=\"xs:string\" maxOccurs=\"unbounded\"/>"
         "</xs:sequence></xs:complexType></xs:element>" + response + "</xs:schema>",
         {"urn:tns", "arg"}, {"", "return"}},
        {"named type, form overrides the qualified default",
         "<xs:schema targetNamespace=\"urn:tns\" elementFormDefault=\"qualified\">"
         "<xs:element name=\"examWebService\" type=\"tns:T\"/><xs:complexType name=\"T\"><xs:sequence><xs:annotation/>"
         "<xs:element name=\"argList\" form=\"unqualified\" type=\"xs:string\" maxOccurs=\"unbounded\"/>"
         "</xs:sequence></xs:complexType>" + response + "</xs:schema>",
         {"", "argList"}, {"urn:tns", "return"}},
        {"item by reference into another schema",
         "<xs:schema targetNamespace=\"urn:items\"><xs:element name=\"item\" type=\"xs:string\"/></xs:schema>"
         "<xs:schema targetNamespace=\"urn:tns\" xmlns:i=\"urn:items\"><xs:element name=\"examWebService\"><xs:complexType>"
         "<xs:sequence><xs:element ref=\"i:item\" maxOccurs=\"unbounded\"/></xs:sequence></xs:complexType></xs:element>"
         + response + "</xs:schema>",
         {"urn:items", "item"}, {"", "return"}},
        {"elements declared in an imported schema",
         "<xs:schema targetNamespace=\"urn:tns\"><xs:import namespace=\"urn:tns\" schemaLocation=\"ws?xsd=1\"/></xs:schema>",
         {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const WsdlEndpoint ep =
            parseWsdl(wsdl(row.schemas, element), QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("examWebService"));
        // Must be fatal, as the checks after it dereference the optional.
        ASSERT_TRUE(ep.operation);
        EXPECT_EQ(ep.operation->request, request);
        EXPECT_EQ(ep.operation->argItem, row.arg);
        EXPECT_EQ(ep.operation->response, (XmlName{QStringLiteral("urn:tns"), QStringLiteral("examWebServiceResponse")}));
        EXPECT_EQ(ep.operation->returnItem, row.ret);
    }

    // Described, but not as one repeated element in and out.
    const QString good = rows[0].schemas;
    struct Bad {
        const char *name;
        QString schemas, inputPart;
    };
    // The rows break the chain at different points: a part that names a type instead of an
    // element, a prefix bound to no namespace, a type that is declared nowhere, and a sequence of
    // two elements, which a flat list of arguments cannot fill.
    const Bad bad[] = {
        {"rpc-style part", good, "type=\"xs:string\""},
        {"undeclared prefix", good, "element=\"zz:examWebService\""},
        {"undeclared type",
         "<xs:schema targetNamespace=\"urn:tns\"><xs:element name=\"examWebService\" type=\"tns:Missing\"/>" + response
             + "</xs:schema>",
         element},
        {"two elements in the sequence",
         "<xs:schema targetNamespace=\"urn:tns\"><xs:element name=\"examWebService\"><xs:complexType><xs:sequence>"
         "<xs:element name=\"a\" type=\"xs:string\"/><xs:element name=\"b\" type=\"xs:string\"/>"
         "</xs:sequence></xs:complexType></xs:element>" + response + "</xs:schema>",
         element},
    };
    for (const Bad &row : bad)
        EXPECT_THROW(parseWsdl(wsdl(row.schemas, row.inputPart), QStringLiteral("S"), QStringLiteral("P"),
                               QStringLiteral("examWebService")),
                     WsdlError)
            << row.name;
    // An operation the WSDL does not offer leaves the shape to the caller.
    EXPECT_FALSE(parseWsdl(wsdl(good, element), QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("other")).operation);
}
