/*
 * Sends commands to a SOAP service and turns the outcome into a code with reply lines. A call
 * first obtains the endpoint, reading the WSDL unless an earlier call has stored it, then posts
 * the request and parses the answer by the same message shape. The steps below callExamService
 * report failure by throwing; it catches standard exceptions, keeps their text as the last failure
 * and returns a fixed reply.
 */
#include "provka/core/exam_service_channel.h"

#include "common/http_client.h"
#include "provka/core/provka_settings.h"
#include "provka/core/soap_envelope.h"

#include <QCoreApplication>
#include <stdexcept>

namespace provka {
namespace {

const QString kOperation = QStringLiteral("examWebService");
// The academy's own service declares its items unqualified under these
// names; they stand wherever a WSDL does not declare the operation itself.
const QString kResponseElement = QStringLiteral("examWebServiceResponse");
const QString kArgElement = QStringLiteral("argList");
const QString kReturnElement = QStringLiteral("return");

// Starts from the built-in names and lays the WSDL's declarations over them. The request and
// response names are taken as declared, the item names only when not empty, so an operation
// declared without items still uses "argList" and "return".
SoapOperationShape shapeOf(const WsdlEndpoint &ep)
{
    SoapOperationShape shape{{ep.targetNamespace, kOperation},
                             {QString(), kArgElement},
                             {ep.targetNamespace, kResponseElement},
                             {QString(), kReturnElement}};
    if (!ep.operation)
        return shape;
    const SoapOperationShape &declared = *ep.operation;
    shape.request = declared.request;
    shape.response = declared.response;
    if (!declared.argItem.name.isEmpty())
        shape.argItem = declared.argItem;
    if (!declared.returnItem.name.isEmpty())
        shape.returnItem = declared.returnItem;
    return shape;
}

struct TransportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Does nothing without an application object. Event handlers run inside this call and may use the
// channel again before callExamService returns.
void pumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

[[noreturn]] void transportFailure(const QString &what, const suite::HttpResponse &resp)
{
    // The transport error goes first, because the HTTP status means something only once a reply
    // has arrived.
    QString why = !resp.transportOk() ? resp.error : QStringLiteral("HTTP status %1").arg(resp.status);
    throw TransportError(QStringLiteral("%1: %2").arg(what, why).toStdString());
}

// Sends `req` with the channel's timeouts and certificate authority and
// returns the body of its 200 reply; anything else throws, naming `what`.
QByteArray exchange(suite::HttpRequest req, const ChannelTimeouts &timeouts, const QString &caFile,
                    const QString &what)
{
    req.connectTimeoutMs = timeouts.connectMs;
    req.totalTimeoutMs = timeouts.totalMs;
    req.caFile = caFile;
    const suite::HttpResponse resp = suite::httpRequest(req);
    if (!resp.transportOk() || resp.status != 200)
        transportFailure(what, resp);
    return resp.body;
}

}  // namespace

ExamServiceChannel::ExamServiceChannel(QString serverHost, ChannelTimeouts timeouts, QString caFile)
    : m_serverHost(std::move(serverHost)),
      m_timeouts(timeouts),
      m_caFile(std::move(caFile)),
      m_fallbackNamespace(ProvkaSettings::serviceNamespace())
{
}

// The reference points into m_endpoint, which is not reset once filled, so it stays valid as long
// as the channel does.
const ExamServiceChannel::Endpoint &ExamServiceChannel::endpoint()
{
    if (m_endpoint)
        return *m_endpoint;
    suite::HttpRequest req;
    req.url = wsdlUrl();
    req.maxBodyBytes = kMaxWsdlBytes;
    const QByteArray wsdl = exchange(req, m_timeouts, m_caFile, QStringLiteral("reading the WSDL"));
    const WsdlEndpoint ep = parseWsdl(wsdl, kExamServiceName, kExamPortName, kOperation, m_fallbackNamespace);
    if (!ep.location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !ep.location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw WsdlError(QStringLiteral("WSDL endpoint is not an HTTP address: %1").arg(ep.location).toStdString());
    // Kept only once read successfully: a failed read is tried again at the
    // next call.
    m_endpoint = Endpoint{ep.location, shapeOf(ep)};
    return *m_endpoint;
}

QStringList ExamServiceChannel::invoke(const QStringList &args)
{
    const Endpoint &ep = endpoint();
    suite::HttpRequest req;
    req.url = ep.location;
    req.method = "POST";
    // SOAP 1.1 over HTTP requires the SOAPAction header; the quoted empty value leaves the intent
    // to the request address.
    req.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    req.body = buildSoapRequest(ep.shape, args);
    req.maxBodyBytes = kMaxReplyBytes;
    const QByteArray reply = exchange(req, m_timeouts, m_caFile, QStringLiteral("calling %1").arg(ep.location));
    return parseSoapResponse(reply, ep.shape);
}

ServiceResult ExamServiceChannel::callExamService(const QStringList &args)
{
    pumpEvents();
    ServiceResult result;
    try {
        result.reply = invoke(args);
    } catch (const std::exception &e) {
        m_lastFailure = QString::fromUtf8(e.what());
        return {kCodeTransportFailure, {kReplyTransportFailure}};
    }
    m_lastFailure.clear();
    // Classified while the reply is still as received; only afterwards does an empty one get its
    // substitute line, which would otherwise be classified in its place.
    result.code = classifyReply(result.reply);
    if (result.code == kCodeEmptyReply)
        result.reply = QStringList{kReplyEmpty};
    pumpEvents();
    return result;
}

}  // namespace provka
