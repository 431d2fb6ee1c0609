#pragma once
// The exam web service: "GET <wsdlPath>?wsdl" gives the WSDL whose service
// "ExamWebServiceServerImplService" / port "ExamWebServiceServerImplPort"
// names the endpoint, and "POST <endpoint>" takes one examWebService call
// and answers from the scenario's "exam" section (see exam_script.h):
//
//   "exam": {
//     "targetNamespace": "http://server.webservice.exam.academy/",
//     "wsdlPath": "/ws/examWebService",
//     "endpoint": "/ws/ExamWebServiceServerImpl",   // a path on the HTTP server,
//                 // or an absolute URL; {host}, {httpPort}, {httpsPort} are filled in
//     "wsdlFault": "noPort",                          // optional, a fault
//     "elementFormDefault": "qualified",              // argList / return in the
//                 // target namespace (default "unqualified", as the academy's service)
//     "wsdlNamesNamespace": false,                    // a WSDL without a target
//                 // namespace; calls still go to targetNamespace
//     "commands": [...], "default": [...]
//   }
//
// Calls are recorded as service "exam" (command, arguments); WSDL reads as
// service "exam.wsdl". Fault targets: "exam:<command>", "exam:*", "exam:wsdl".
#include "sim/sim_module.h"

#include "sim/exam/exam_script.h"

namespace sim::exam {

inline constexpr const char *kDefaultWsdlPath = "/ws/examWebService";

class ExamServiceModule final : public SimModule {
public:
    void install(SimContext &ctx) override;

private:
    void serveWsdl(const httplib::Request &req, httplib::Response &res);
    void serveCall(const httplib::Request &req, httplib::Response &res);

    SimContext *m_ctx = nullptr;
    ExamScript m_script;
};

}  // namespace sim::exam
