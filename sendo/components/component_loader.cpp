/*
 * Finds the plugin library, opens it with dlopen and forwards component requests through three
 * function pointers looked up in it. Until load has succeeded the forwarding calls fail, and the
 * pointers are stored only once all three are found, so isLoaded can test m_create alone. In the
 * other direction, QrResWindowTarget turns a component's message into a Qt event that the target
 * handles on its own thread.
 */
#include "sendo/components/component_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <unistd.h>

namespace qrres {

namespace {

QString executableFolder()
{
    // applicationDirPath needs the application object; before one exists, the kernel's link to the
    // executable gives the folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    // readlink writes no terminating NUL, so the length has to be passed along.
    return QFileInfo(QString::fromLocal8Bit(buffer, int(n))).absolutePath();
}

}  // namespace

QString ComponentLibrary::defaultPath()
{
    const QByteArray fromEnvironment = qgetenv("SENDO_QRRES_LIBRARY");
    if (!fromEnvironment.isEmpty())
        return QFile::decodeName(fromEnvironment);
    const QString folder = executableFolder();
    const QString besideLib = folder + QStringLiteral("/../lib/libqrres.so");
    if (QFileInfo::exists(besideLib))
        return QFileInfo(besideLib).absoluteFilePath();
    return folder + QStringLiteral("/libqrres.so");
}

bool ComponentLibrary::load(const QString &path, QString *error)
{
    // Once loaded, a further call succeeds without looking at path.
    if (isLoaded())
        return true;
    const QString file = path.isEmpty() ? defaultPath() : path;
    // Never closed: component code must stay mapped while any component or
    // a queued message of one exists.
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        if (error)
            *error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    auto init = reinterpret_cast<PFN_QRRES_InitGuidModule>(dlsym(handle, "QRRES_InitGuidModule"));
    auto loadGuid = reinterpret_cast<PFN_QRRES_LoadGuid>(dlsym(handle, "QRRES_LoadGuid"));
    auto create = reinterpret_cast<PFN_QRRES_CreateInstance>(dlsym(handle, "QRRES_CreateInstance"));
    if (!init || !loadGuid || !create) {
        if (error)
            *error = QStringLiteral("%1: the component functions are missing").arg(file);
        // The members are still unset here, so load can be tried again with another path.
        dlclose(handle);
        return false;
    }
    m_handle = handle;
    m_init = init;
    m_loadGuid = loadGuid;
    m_create = create;
    return true;
}

HRESULT ComponentLibrary::initGuidModule(void *instance, std::uint32_t reserved)
{
    return m_init ? m_init(instance, reserved) : E_UNEXPECTED;
}

HRESULT ComponentLibrary::loadGuid(const QrComponentKey &key, QrGuid *classId)
{
    return m_loadGuid ? m_loadGuid(key.bytes, classId) : E_UNEXPECTED;
}

HRESULT ComponentLibrary::createInstance(const QrGuid &classId, const QrGuid &iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return m_create ? m_create(&classId, &iid, object) : E_UNEXPECTED;
}

void QrResWindowTarget::PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // The number becomes the event type, and Qt keeps those below User (1000) for itself: 999 is
    // dropped, 1124 is queued.
    if (!m_target || message < QEvent::User || message > QEvent::MaxUser)
        return;
    // The event queue owns the event from here and deletes it after delivery.
    QCoreApplication::postEvent(m_target, new QrResMessageEvent(message, wParam, lParam));
}

}  // namespace qrres
