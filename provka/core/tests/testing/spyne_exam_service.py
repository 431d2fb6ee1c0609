"""An exam web service built with a common SOAP framework, for the exam
client's tests: one document/literal operation examWebService taking and
giving a repeated string, with the framework's own schema (qualified
elements, its own name for the result items) and strict schema validation of
every request.

Usage: spyne_exam_service.py [target-namespace]
Listens on a free loopback port and prints that port on the first line.
"""
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

VERSION_REPLY = ['INFO_2000', '1.0.0.28', '60', '30', '<b>rates</b>', '汇率表', 'provkaDownLoad.jsp']


class ExamWebServiceServerImplService(ServiceBase):
    @rpc(Unicode(max_occurs='unbounded', nillable=True), _args=('argList',),
         _returns=Unicode(max_occurs='unbounded', nillable=True))
    def examWebService(ctx, argList):
        args = ['' if a is None else a for a in (argList or [])]
        command = args[0] if args else ''
        if command == 'queryClientVersion':
            return VERSION_REPLY
        if command == 'echo':
            return ['INFO_2000'] + args[1:]
        return ['ERROR|unknown command ' + command]


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    tns = sys.argv[1] if len(sys.argv) > 1 else 'http://exam.example/academy'
    # The WSDL names the framework's service after the class and the port
    # after the application.
    app = Application([ExamWebServiceServerImplService], tns=tns, name='ExamWebServiceServerImplPort',
                      in_protocol=Soap11(validator='lxml'), out_protocol=Soap11())
    server = make_server('127.0.0.1', 0, WsgiApplication(app), handler_class=QuietHandler)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
