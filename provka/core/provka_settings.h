#pragma once
// The exam client's settings, each declared once with its key and default.
// They live in "confignew.ini" in the client's home folder.
#include <QString>
#include <QStringList>

namespace provka {

// The folder of the client's files: PROVKA_HOME when set, else the
// executable's folder when it is the user's own and writable, else the
// user's data folder "Provka" (an installed client).
QString provkaHome();
QString configFilePath();  // provkaHome()/confignew.ini

struct ProvkaSettings {
    // [ENVIRONMENT] fwqdz: exam server host (empty: the default host).
    static QString serverHostSetting();
    static bool setServerHostSetting(const QString &host);
    // [SERVICE] DefaultHost: the host used when fwqdz is empty.
    static QString defaultHost();
    // The host to use: fwqdz, or the default host when it is empty.
    static QString effectiveHost();
    // [SERVICE] FallbackHosts: the addresses the login window tries in turn
    // when the configured one cannot be reached ("," separated).
    static QStringList fallbackHosts();
    // [SERVICE] ConnectTimeoutMs / CallTimeoutMs: bounds of every call.
    static int connectTimeoutMs();
    static int callTimeoutMs();
    // [SERVICE] Calculator: the desktop calculators to try, in order
    // ("," separated program names looked up on PATH).
    static QString calculatorProgram();
    // [SERVICE] Namespace: the service's target namespace when the WSDL
    // names none.
    static QString serviceNamespace();
    // [EXAMROOM] SeveralDisplays: "cover" (the default: every further
    // display gets a cover window during the exam) or "refuse" (the exam
    // does not start while more than one display is attached).
    static bool refuseSeveralDisplays();
};

}  // namespace provka
