#include "sendo/components/network_component.h"

#include <atomic>
#include <csignal>

namespace qrres {

namespace {
std::atomic<int> g_startups{0};
constexpr std::uint32_t kWsaNotInitialised = 10093;
}  // namespace

HRESULT NetworkComponent::QueryInterface(const QrGuid &iid, void **object)
{
    return queryOneInterface<IQrNetwork>(this, IID_IQrNetwork, iid, object);
}

HRESULT NetworkComponent::Startup(std::uint16_t version)
{
    // Low byte: major version; 2.x is what the sockets here behave like.
    if ((version & 0xFF) != 2)
        return hresultFromWin32(kWsaVerNotSupported);
    // A peer that goes away while we write must give the writer an error,
    // not end the program. Only the default action is replaced.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    ++g_startups;
    return S_OK;
}

HRESULT NetworkComponent::Cleanup()
{
    int n = g_startups.load();
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0 ? S_OK : hresultFromWin32(kWsaNotInitialised);
}

}  // namespace qrres
