#pragma once
// The exam client's channel to the exam web service (the TExamDataModule /
// htprExamServer pair): a SOAP 1.1 client that reads the service's WSDL once
// and sends every command as one examWebService call to the endpoint the
// WSDL names.
#include "provka/core/reply_classification.h"
#include "provka/core/soap_envelope.h"
#include "provka/core/wsdl.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace provka {

struct ChannelTimeouts {
    int connectMs = 10000;
    int totalMs = 60000;  // per HTTP request (the WSDL read and each call)
};

struct ServiceResult {
    QString code;       // "-3" ... "2", see reply_classification.h
    QStringList reply;
    int codeValue() const { return code.toInt(); }
};

// Longest WSDL and SOAP reply the channel reads. The service's WSDL is a
// few kilobytes and its largest reply (a paper) well under a megabyte; a
// longer body is a failed call, stopped before more of it is held.
inline constexpr qint64 kMaxWsdlBytes = 4 * 1024 * 1024;
inline constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

inline const QString kExamWsdlPath = QStringLiteral("/ws/examWebService?wsdl");
inline const QString kExamServiceName = QStringLiteral("ExamWebServiceServerImplService");
inline const QString kExamPortName = QStringLiteral("ExamWebServiceServerImplPort");

class ExamServiceChannel {
public:
    // `serverHost` is a host name or host:port without scheme; `caFile` is
    // an extra CA to trust when the WSDL names an https endpoint (empty:
    // SUITE_CA_FILE or the system store).
    explicit ExamServiceChannel(QString serverHost, ChannelTimeouts timeouts = {}, QString caFile = {});

    // One command: element 0 of `args` is the command name. Pumps pending
    // events once before the call and, unless the call failed, once after.
    // A failed call (network, time-out, HTTP status, SOAP fault, unreadable
    // reply or WSDL) gives "-3" with the DERROR_0002 reply; an empty reply
    // array "-2" with the DERROR_0005 reply; otherwise the reply as received
    // and its classification.
    ServiceResult callExamService(const QStringList &args);

    const QString &serverHost() const { return m_serverHost; }
    // The messages the calls are built and read by: as the WSDL declares
    // them once it has been read, nothing before.
    std::optional<SoapOperationShape> operationShape() const
    {
        return m_endpoint ? std::optional(m_endpoint->shape) : std::nullopt;
    }
    QString wsdlUrl() const { return QStringLiteral("http://") + m_serverHost + kExamWsdlPath; }
    // Why the last call gave "-3"; empty after a call that went through.
    const QString &lastFailure() const { return m_lastFailure; }

private:
    struct Endpoint {
        QString location;
        SoapOperationShape shape;
    };
    const Endpoint &endpoint();  // reads the WSDL on first use; throws
    QStringList invoke(const QStringList &args);  // throws on any failure

    QString m_serverHost;
    ChannelTimeouts m_timeouts;
    QString m_caFile;
    QString m_fallbackNamespace;  // [SERVICE] Namespace: for a WSDL that names none
    std::optional<Endpoint> m_endpoint;
    QString m_lastFailure;
};

}  // namespace provka
