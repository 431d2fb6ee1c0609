#pragma once
// The program's side of the outside components: loading the plugin library,
// creating components, holding their references, and turning a component's
// posted messages into events on a Qt object's thread.
#include "sendo/components/qrres_components.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <utility>

namespace qrres {

// A counted reference to a component interface; Release on destruction.
template <class T>
class QrComPtr {
public:
    QrComPtr() = default;
    ~QrComPtr() { reset(); }
    QrComPtr(const QrComPtr &other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    QrComPtr(QrComPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    QrComPtr &operator=(QrComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    void reset()
    {
        if (T *p = std::exchange(m_p, nullptr))
            p->Release();
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For an out parameter; releases what is held first.
    void **put()
    {
        reset();
        return reinterpret_cast<void **>(&m_p);
    }
    // Another interface of the same component.
    template <class U>
    HRESULT queryInterface(const QrGuid &iid, QrComPtr<U> &out) const
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(iid, out.put());
    }

private:
    T *m_p = nullptr;
};

// The plugin library. Loaded once and never unloaded (components and their
// code may outlive any one owner). Not thread-safe: use from one thread.
class ComponentLibrary {
public:
    // SENDO_QRRES_LIBRARY when set; else "libqrres.so" in "../lib" beside the
    // executable, then beside the executable itself.
    static QString defaultPath();

    // Loads the library and finds its three functions. False with a reason
    // in `error` when the file is missing or lacks one of them.
    bool load(const QString &path = QString(), QString *error = nullptr);
    bool isLoaded() const { return m_create != nullptr; }

    HRESULT initGuidModule(void *instance = nullptr, std::uint32_t reserved = 0);
    HRESULT loadGuid(const QrComponentKey &key, QrGuid *classId);
    HRESULT createInstance(const QrGuid &classId, const QrGuid &iid, void **object);

    // loadGuid and createInstance in one step.
    template <class T>
    HRESULT create(const QrComponentKey &key, const QrGuid &iid, QrComPtr<T> &out)
    {
        QrGuid classId{};
        HRESULT hr = loadGuid(key, &classId);
        if (failed(hr))
            return hr;
        return createInstance(classId, iid, out.put());
    }

private:
    void *m_handle = nullptr;
    PFN_QRRES_InitGuidModule m_init = nullptr;
    PFN_QRRES_LoadGuid m_loadGuid = nullptr;
    PFN_QRRES_CreateInstance m_create = nullptr;
};

// A component's message as a Qt event; its type is the message number
// (1124 is QEvent::User + 124).
class QrResMessageEvent : public QEvent {
public:
    QrResMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(QEvent::Type(message)), m_wParam(wParam), m_lParam(lParam)
    {
    }
    std::uintptr_t wParam() const { return m_wParam; }
    std::intptr_t lParam() const { return m_lParam; }
    // For the transfer component: the notice code and the task id.
    std::uint32_t code() const { return std::uint32_t(m_wParam); }
    std::int32_t taskId() const { return std::int32_t(m_lParam); }

private:
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

// The window given to components: queues QrResMessageEvent to `target` with
// QCoreApplication::postEvent, so the target's event() (or customEvent())
// sees the message on its own thread. Messages of at least QEvent::User only.
// The target must outlive every component that was given this window, or
// they must be stopped first.
class QrResWindowTarget final : public IQrNotifyWindow {
public:
    explicit QrResWindowTarget(QObject *target) : m_target(target) {}
    void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    QObject *target() const { return m_target; }

private:
    QObject *m_target;
};

}  // namespace qrres
