#include "tavlo/app/tavlo_app.h"

#include "common/gui/prompt_dialogs.h"
#include "platform/paths.h"
#include "tavlo/app/close_channel.h"
#include "tavlo/bridge/page_bridge.h"
#include "tavlo/core/device_identity.h"
#include "tavlo/core/system_info.h"
#include "tavlo/core/update_check.h"
#include "tavlo/engine/engine_profile.h"
#include "tavlo/engine/simple_handler.h"
#include "tavlo/gui/main_frame.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QWebEngineProfile>

#include <future>

namespace tavlo {

CTavloApp::CTavloApp() = default;

CTavloApp::~CTavloApp()
{
    // The window's placement and bars are kept also when the program ends
    // without closing it (a page's quit request, cache clearing).
    if (m_mainFrame && m_mainFrame->isVisible())
        m_mainFrame->saveWindowState();
    // Views before their profile, the profile before the bridge it uses.
    m_mainFrame.reset();
    delete m_profile;
}

QString CTavloApp::addressArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        // The desktop hands "norbhttp://..." links to the browser as they
        // are; a browser started from a page gets them without "norb".
        if (argument.startsWith(QLatin1String("norbhttp://"), Qt::CaseInsensitive))
            return argument.mid(4);
        return argument;
    }
    return {};
}

bool CTavloApp::InitInstance(const QStringList &arguments)
{
    const QString exePath = QDir(platform::executableDir()).filePath(QStringLiteral("tavlo"));
    m_settings = loadTavloSettings(exePath);
    QApplication::setApplicationName(m_settings.m_strModule);

    QString error;
    m_share = ShareMemory::open(&error);  // null when refused: the browser works without it
    // The device identity and the update check (a request over the network)
    // run on a copy of the settings while the engine starts here; they
    // change nothing the engine's start reads (the trusted domain, the
    // version), and nothing reads the settings before they are back.
    auto identityAndUpdate = [settings = m_settings, share = m_share.get()]() mutable {
        // The image readers' plugins are looked up once per process, at the
        // first image read: done here, the window's first images do not
        // wait for it.
        QImageReader::supportedImageFormats();
        ComputeDeviceIdentity(true, share, settings);
        FetchUpdateManifest(true, share, settings);
        return settings;
    };
    std::future<TavloSettings> checked = std::async(std::launch::async, std::move(identityAndUpdate));

    bridge::BridgeServices services;
    services.settings = &m_settings;
    services.share = m_share.get();
    services.places = LaunchPlaces::system();
    services.system = describeThisSystem();
    m_bridge = std::make_unique<bridge::PageBridge>(std::move(services));
    m_profile = engine::createTavloProfile(m_bridge.get(), nullptr);
    m_settings = checked.get();

    // A forced update ends the browser before any window, but only when the
    // updater really started.
    if (m_settings.m_bUpdateAvailable && m_settings.m_bForceUpdate && StartUpdater(m_settings).started)
        return false;

    // The frame owns the engine handler of its browsers and keeps its state
    // under the browser's settings section.
    gui::ShellOptions shell;
    shell.settings = &m_settings;
    m_mainFrame = std::make_unique<gui::CMainFrame>(m_profile, m_bridge->services().places, shell);
    suite::installDialogPromptBackend(m_mainFrame.get());
    // A page's quit request ends the program when it comes from a tab of
    // this window.
    QObject::connect(m_mainFrame->handler(), &engine::SimpleHandler::quitRequested, m_mainFrame.get(),
                     [] { QApplication::quit(); });
    m_mainFrame->addTab(m_settings.startPage(addressArgument(arguments)));
    m_mainFrame->show();
    listenForCloseRequests(m_mainFrame.get(), m_settings.m_strModule);
    return true;
}

}  // namespace tavlo
