// The plugin library through dlopen: its exports, the key-to-class look-up,
// creation and interfaces, the networking component, and notices reaching a
// Qt object's thread.
#include "testing/component_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <dlfcn.h>

using namespace qrres;

namespace {

// Walks the exports in the order a host must use them: initialise, turn a key into a class id,
// create an object from that id. Each step is also tried wrongly, so both the result codes and the
// required order are pinned down.
TEST(ComponentLibrary, ExportsNeedInitialisationAndKnowOnlyTheirKeys)
{
    // A copy of the library under another name is loaded apart from the one
    // other tests use, so it starts uninitialised whatever ran before.
    comptest::TempDir dir;
    const std::string copy = dir.path + "/libqrres-copy.so";
    std::filesystem::copy_file(ComponentLibrary::defaultPath().toStdString(), copy);
    void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto init = reinterpret_cast<PFN_QRRES_InitGuidModule>(dlsym(handle, "QRRES_InitGuidModule"));
    auto loadGuid = reinterpret_cast<PFN_QRRES_LoadGuid>(dlsym(handle, "QRRES_LoadGuid"));
    auto create = reinterpret_cast<PFN_QRRES_CreateInstance>(dlsym(handle, "QRRES_CreateInstance"));
    ASSERT_TRUE(init && loadGuid && create);

    QrGuid classId{};
    // The key used here is a valid one, accepted further down, so only the missing initialisation
    // can explain this failure.
    EXPECT_EQ(loadGuid(kTransferComponentKey.bytes, &classId), CO_E_NOTINITIALIZED);
    EXPECT_EQ(init(nullptr, 1), E_INVALIDARG);
    ASSERT_EQ(init(nullptr, 0), S_OK);

    const QrComponentKey unknown = {{'n', 'o', 'p', 'e'}};
    EXPECT_EQ(loadGuid(unknown.bytes, &classId), CLASS_E_CLASSNOTAVAILABLE);

    struct Case {
        const QrComponentKey *key;
        const QrGuid *iid;
    };
    const Case cases[] = {{&kNetworkComponentKey, &IID_IQrNetwork},
                          {&kProbeComponentKey, &IID_IQrCsfProbe},
                          {&kTransferComponentKey, &IID_IQrTransfer}};
    QrGuid seen[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(loadGuid(cases[i].key->bytes, &seen[i]), S_OK);
        // Compares each class id with those found before it, giving the pairs (1,0), (2,0) and
        // (2,1), so each pair is checked once.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(seen[i] == seen[j]) << "two components share a class";
        void *object = nullptr;
        ASSERT_EQ(create(&seen[i], cases[i].iid, &object), S_OK);
        auto *unknownPart = static_cast<IQrUnknown *>(object);
        // Asking for the same interface again gives the same object.
        void *again = nullptr;
        ASSERT_EQ(unknownPart->QueryInterface(*cases[i].iid, &again), S_OK);
        EXPECT_EQ(again, object);
        // Gives back the reference that QueryInterface added. Without it the final Release of this
        // round would not return 0.
        static_cast<IQrUnknown *>(again)->Release();
        // Another component's interface is not offered.
        void *other = reinterpret_cast<void *>(1);
        // The modulo pairs each component with the next one's interface, the last wrapping round
        // to the first. The pointer starts as a non-null dummy, so finding null afterwards proves
        // that the failed call cleared it.
        EXPECT_EQ(unknownPart->QueryInterface(*cases[(i + 1) % 3].iid, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(unknownPart->Release(), 0u);
    }
    void *object = nullptr;
    const QrGuid bogus = {1, 2, 3, {4}};
    EXPECT_EQ(create(&bogus, &IID_IQrUnknown, &object), REGDB_E_CLASSNOTREG);
    // The class id is known here but belongs to the network component, so the failure is about the
    // interface and has a different code from the unregistered class above.
    EXPECT_EQ(create(&seen[0], &IID_IQrTransfer, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Unloading comes last because the objects' code lives in the library; each object was
    // released to a count of 0 before this point.
    dlclose(handle);
}

TEST(ComponentLibrary, LoadFailsClearlyForMissingOrForeignLibraries)
{
    ComponentLibrary missing;
    QString why;
    EXPECT_FALSE(missing.load(QStringLiteral("/nonexistent/libqrres.so"), &why));
    EXPECT_FALSE(why.isEmpty());
    // After a failed load there is no export to forward to, and the wrapper answers with an error
    // code instead of calling through an empty pointer.
    EXPECT_EQ(missing.initGuidModule(), E_UNEXPECTED);

    // A real shared library that is not the plugin.
    Dl_info info{};
    // Asking dladdr which library holds dlopen itself yields the path of a system library that is
    // certainly present and loadable, so the failure must come from its lack of the plugin's
    // exports.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&dlopen), &info), 0);
    ComponentLibrary foreign;
    EXPECT_FALSE(foreign.load(QString::fromLocal8Bit(info.dli_fname), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("missing"))) << why.toStdString();
}

TEST(NetworkComponent, StartupTakesVersionTwoAndKeepsBrokenPipesFromEndingTheProgram)
{
    QrComPtr<IQrNetwork> net;
    ASSERT_EQ(comptest::library().create(kNetworkComponentKey, IID_IQrNetwork, net), S_OK);
    EXPECT_EQ(net->Startup(0x0101), hresultFromWin32(kWsaVerNotSupported));

    // Resets the signal to its default first, so that the SIG_IGN read back below can only have
    // been set by Startup. The refused Startup above therefore has no influence on the result.
    std::signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(net->Startup(0x0202), S_OK);
    struct sigaction now {};
    // With a null new action, sigaction only reads the current handler and changes nothing.
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_EQ(net->Cleanup(), S_OK);
}

TEST(WindowTarget, NoticesArriveAsEventsOnTheWindowsThread)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // Records each notice together with whether it was handled on the thread the object belongs
    // to. Overriding event needs no signals or slots, so this local class works without Q_OBJECT.
    struct Window : QObject {
        std::vector<std::tuple<int, std::uint32_t, std::int32_t, bool>> seen;
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::Type(1124)) {
                auto *m = static_cast<QrResMessageEvent *>(e);
                seen.emplace_back(int(e->type()), m->code(), m->taskId(), QThread::currentThread() == thread());
                return true;
            }
            return QObject::event(e);
        }
    } window;
    QrResWindowTarget target(&window);
    std::thread worker([&] {
        target.PostMessage(1124, 2, 41);
        target.PostMessage(1124, 8, -3);
        target.PostMessage(5, 1, 1);  // not a user message: dropped
    });
    // All posts are finished before the event loop first runs, so both notices must have been
    // queued and their order is fixed.
    worker.join();
    QElapsedTimer timer;
    timer.start();
    while (window.seen.size() < 2 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more round after the second notice arrives gives a surplus 1124 event the chance to show
    // up before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(window.seen.size(), 2u);
    EXPECT_EQ(window.seen[0], std::make_tuple(1124, 2u, 41, true));
    EXPECT_EQ(window.seen[1], std::make_tuple(1124, 8u, -3, true));
}

}  // namespace
