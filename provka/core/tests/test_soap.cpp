#include "provka/core/soap_envelope.h"
#include "provka/core/wsdl.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace provka;

namespace {

const QString kTns = QStringLiteral("http://server.webservice.exam.academy/");

QByteArray response(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           + inner + "</S:Body></S:Envelope>";
}

QStringList parse(const QByteArray &body)
{
    return parseSoapResponse(body, QStringLiteral("examWebServiceResponse"), QStringLiteral("return"));
}

}  // namespace

TEST(SoapEnvelope, RequestCarriesEveryArgumentUnqualifiedInTheOperationsNamespace)
{
    const QStringList args = {QStringLiteral("saveAnswer"), QStringLiteral("考试&<答案>\"'"), QString(),
                              QStringLiteral("  "), QStringLiteral("A1=B\r\nA2=C\r\n")};
    const QByteArray xml = buildSoapRequest(kTns, QStringLiteral("examWebService"), QStringLiteral("argList"), args);

    QXmlStreamReader r(xml);
    QStringList seen;
    QString operationNs;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == u"examWebService")
            operationNs = r.namespaceUri().toString();
        if (r.name() == u"argList") {
            EXPECT_TRUE(r.namespaceUri().isEmpty());
            seen << r.readElementText();
        }
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(operationNs, kTns);
    EXPECT_EQ(seen, args);
}

TEST(SoapEnvelope, ResponseValuesInOrderWithTextKeptExactly)
{
    EXPECT_EQ(parse(response("<ns2:examWebServiceResponse xmlns:ns2=\"x\">"
                             "<return>INFO_2000</return><return/><return>  </return>"
                             "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>"
                             "<return>a&amp;b&lt;c&#13;\nd</return><return>中文</return>"
                             "</ns2:examWebServiceResponse>")),
              (QStringList{QStringLiteral("INFO_2000"), QString(), QStringLiteral("  "), QString(),
                           QStringLiteral("a&b<c\r\nd"), QStringLiteral("中文")}));
    EXPECT_TRUE(parse(response("<ns2:examWebServiceResponse xmlns:ns2=\"x\"/>")).isEmpty());
}

TEST(SoapEnvelope, UnusableRepliesRaise)
{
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
    EXPECT_EQ(ep.location, QStringLiteral("http://h:81/ep"));

    EXPECT_THROW(parseWsdl(wsdl, QStringLiteral("Missing"), QStringLiteral("P")), WsdlError);
    EXPECT_THROW(parseWsdl(wsdl, QStringLiteral("S"), QStringLiteral("Missing")), WsdlError);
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
