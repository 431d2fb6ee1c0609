// sendo: uploads course resources to the academy's transfer server.
// Started as  sendo [/new] ["duvi://host/...?cid=..&ntoken=.."]; a later
// start hands its address to the running window unless "/new" is given.
#include "common/gui/prompt_dialogs.h"
#include "common/prompt.h"
#include "common/qr_command_parse.h"
#include "platform/wayland/activation.h"
#include "sendo/components/component_loader.h"
#include "sendo/core/media_probe.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/core/single_instance.h"
#include "sendo/gui/sendo_dialog.h"

#include <QApplication>
#include <QTimer>

#include <curl/curl.h>

namespace {

const QString kComponentsFailed = QStringLiteral("上传组件初始化失败，请重新安装资源上传工具！");

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Sendo"));
    app.setQuitOnLastWindowClosed(false);  // the window hides in the notification area
    // Started from the browser on Wayland: the first window takes the
    // browser's activation token and comes to the front.
    platform::wayland::comeToFrontOnFirstShow();

    QrCommandParse command;
    command.parse(QrCommandParse::lineFromArguments(app.arguments().mid(1)));
    const QString launchText = command.trailingArgument().value_or(QString());

    // Another instance that answers takes the address (or, without one,
    // just stays as it is); this start then ends.
    if (!command.hasSwitch(QStringLiteral("new")) && sendo::handOverLaunch(launchText))
        return 0;

    suite::installDialogPromptBackend();
    qrres::ComponentLibrary library;
    QString why;
    bool ready = library.load(QString(), &why) && qrres::succeeded(library.initGuidModule(nullptr, 0));
    if (ready) {
        qrres::QrComPtr<qrres::IQrNetwork> network;
        ready = qrres::succeeded(library.create(qrres::kNetworkComponentKey, qrres::IID_IQrNetwork, network))
                && qrres::succeeded(network->Startup(0x0202));
    }
    ready = ready && curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!ready) {
        suite::showMessage(sendo::texts::kErrorCaption, kComponentsFailed, suite::PromptIcon::Error);
        return 1;
    }
    sendo::initMediaProbe();

    CSendoDialog window(&library);
    sendo::InstanceServer server;
    server.listen();
    QObject::connect(&server, &sendo::InstanceServer::launchReceived, &window,
                     [&window](const QString &text) { window.handleLaunch(text); }, Qt::QueuedConnection);
    QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit);
    window.show();
    if (!launchText.isEmpty())
        QTimer::singleShot(0, &window, [&window, launchText] { window.handleLaunch(launchText); });
    return app.exec();
}
