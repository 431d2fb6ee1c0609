#pragma once
// The outside components of the uploader, as the plugin library "libqrres.so"
// provides them.
//
// The program loads the library with dlopen (see component_loader.h), calls
// QRRES_InitGuidModule once, asks QRRES_LoadGuid for the class identifier of
// each component key and creates the component with QRRES_CreateInstance
// (the in-process creation step), asking for one of the interfaces below.
// Every operation returns a status in the COM convention: 0 success, 1 (S_FALSE)
// success with nothing done, negative failure.
//
// Interfaces keep their operations in the order given here; a component is
// reference counted (AddRef/Release) and freed by its last Release. Texts are
// NUL-terminated UTF-16 (char16_t); local paths are converted to UTF-8, the
// file-name encoding of the system. Answer buffers are filled with a
// NUL-terminated text cut to their capacity (in UTF-16 units).
//
// ---------------------------------------------------------------------------
// How the transfer component carries its operations (tus 1.0.0, resumable
// uploads; the transfer server of the academy simulator keeps to the same):
//
//   Server      "<scheme>://<saddr>:<sport>/<spath>/" where scheme, saddr and
//               spath come from IQrTransferServer::SetServer and the address
//               and port from Connect. The name in an https certificate is
//               checked against saddr while the connection goes to the
//               address already looked up (the host name is never looked up
//               again). spath is trimmed of "/" at both ends; an empty spath
//               gives "<scheme>://<saddr>:<sport>/".
//   Prepare     checks the address family (2, IPv4) and the local address
//               (any address, any port); nothing is sent.
//   Connect     a TCP connection to the server address within the limit
//               (2000 ms); refused or timed out -> failure. The socket is
//               closed again: requests run over libcurl's own connections.
//   Greet       OPTIONS on the server URL. Refused (failure) when the request
//               fails, the status is not 200/204 or "Tus-Version" lacks
//               "1.0.0". The answer buffer gets the server's "Tus-Version".
//   OpenEntry   flag 2 (a folder): no request, succeeds at once.
//               Otherwise the local file is opened and its size taken. An
//               upload this process already created for the same server,
//               remote path, local path and size is asked for its offset
//               with HEAD (when the server no longer has it - 403, 404,
//               410, or another length - a new one is created instead). A new
//               upload is created with POST, "Upload-Length: <size>" and
//               "Upload-Metadata: path <b64 remote path, "?" part included>,
//               filename <b64 last name of the remote path, before "?">,
//               flags <b64 decimal flags>"; the server answers 201 with a
//               "Location". The 260-unit buffer gets the upload's URL, the
//               64-unit buffer the server's offset in decimal.
//   StartOffset the caller's stored offset. The server's offset always wins:
//               when it differs, the component reports it (code 1 when the
//               server has nothing, else code 2) before sending.
//   Start       the worker thread sends the rest with PATCH,
//               "Content-Type: application/offset+octet-stream",
//               "Upload-Offset: <server offset>", from that byte of the file.
//               A zero-length file is done with its POST. When the server's
//               offset reaches the length: code 8. Start while paused
//               resumes: HEAD, then PATCH from the server's offset.
//   Pause       the PATCH under way is cut; the server keeps what it got;
//               code 4 once the worker has stopped sending.
//   Stop        ends the worker, cuts any request; no notification.
//   CloseEntry  Stop, then forgets the entry (the upload's URL stays known to
//               the process for a later HEAD).
//   SpeedLimit  bits per second for this transfer, 0 for none; applies at
//               once, also to a PATCH under way.
//   A break inside a PATCH (connection lost, refused, time-out, a 5xx or an
//   unexpected status) is resumed by the worker itself: HEAD, then PATCH from
//   the server's offset, one attempt a second, for the retry time (default
//   20 s, IQrTransferServer::SetRetryTime). When the retry time runs out
//   without progress the worker posts code 32. A 409 (offset conflict) is
//   answered by a HEAD and a new PATCH at once. An answer that no retry can
//   change (400, 403, 404, 410, 412, 413, 415), a server offset past the
//   file's length or a local file that shrank ends the entry with code 32.
//   A Location answer that points to another server than saddr:sport is
//   refused (the connection is pinned to the address looked up for it).
//
// Uploads of an earlier run (IQrTransferUploads, asked for with
// QueryInterface on a transfer component, used after Greet):
//   ResumeUpload    the upload URL that OpenEntry answered in an earlier
//                   run; the next OpenEntry asks it with HEAD first and goes
//                   on from the server's offset when the server still holds
//                   an upload of the file's length there. Otherwise (403,
//                   404, 410, another length) it creates a new upload, so
//                   the URL in OpenEntry's answer tells the caller which
//                   happened. A URL on another server than saddr:sport is
//                   refused.
//   TerminateUpload DELETE on the upload URL (tus "termination") when the
//                   greeting listed that extension in "Tus-Extension";
//                   S_FALSE without it. 204, 404 and 410 count as dropped.
//
// Notifications go through IQrNotifyWindow::PostMessage(message, code, task
// id) from the worker thread; the window's implementation hands them to its
// own thread (QrResWindowTarget in component_loader.h does that for Qt).
//   1  the entry restarts from 0          2  progress (at most every 100 ms)
//   4  paused                             8  entry complete
//   32 a failure that ends all transfers
// ---------------------------------------------------------------------------
#include <netinet/in.h>

#include <cstdint>

namespace qrres {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);

// Windows error numbers the components report.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorNotReady = 21;
constexpr std::uint32_t kErrorTimeout = 1460;
constexpr std::uint32_t kWsaEConnRefused = 10061;
constexpr std::uint32_t kWsaETimedOut = 10060;
constexpr std::uint32_t kWsaEAfNoSupport = 10047;
constexpr std::uint32_t kWsaVerNotSupported = 10092;

constexpr HRESULT hresultFromWin32(std::uint32_t error)
{
    return error == 0 ? S_OK : HRESULT(0x80070000u | (error & 0xFFFFu));
}
constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool failed(HRESULT hr) { return hr < 0; }

// A 16-byte class or interface identifier.
struct QrGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
inline bool operator==(const QrGuid &a, const QrGuid &b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// Interface identifiers.
constexpr QrGuid IID_IQrUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr QrGuid IID_IQrNetwork = {0x25AAF9C4, 0xF8D6, 0x4F37, {0xBD, 0x6D, 0x30, 0xA6, 0xB0, 0x14, 0xB0, 0x79}};
constexpr QrGuid IID_IQrCsfProbe = {0x0CE09117, 0x6B28, 0x4CB4, {0x99, 0x17, 0x03, 0x83, 0xE4, 0x88, 0x71, 0x93}};
constexpr QrGuid IID_IQrTransfer = {0x3BFC2599, 0x1095, 0x4BC2, {0x9A, 0x1F, 0x28, 0x58, 0xD6, 0xEE, 0x6E, 0x76}};
// Settings of the transfer component that its main interface has no
// operation for; asked for with QueryInterface on a transfer component.
constexpr QrGuid IID_IQrTransferServer = {0x6D1F4A3E, 0x2C7B, 0x4E59, {0x8A, 0x41, 0x5B, 0x0C, 0x93, 0xD2, 0x17, 0xE8}};
// Uploads kept from an earlier run, and dropping an upload on the server.
constexpr QrGuid IID_IQrTransferUploads = {0x9B27C0D5, 0x61E3, 0x4A8F, {0xB4, 0x1C, 0x7E, 0x25, 0xD9, 0x03, 0x6A, 0xF1}};

// The 16-byte keys that QRRES_LoadGuid turns into class identifiers.
struct QrComponentKey {
    std::uint8_t bytes[16];
};
constexpr QrComponentKey kNetworkComponentKey = {
    {'q', 'r', 'r', 'e', 's', '.', 'n', 'e', 't', 'w', 'o', 'r', 'k', 0, 0, 1}};
constexpr QrComponentKey kProbeComponentKey = {
    {'q', 'r', 'r', 'e', 's', '.', 'c', 's', 'f', 'p', 'r', 'o', 'b', 'e', 0, 1}};
constexpr QrComponentKey kTransferComponentKey = {
    {'q', 'r', 'r', 'e', 's', '.', 't', 'r', 'a', 'n', 's', 'f', 'e', 'r', 0, 1}};

class IQrUnknown {
public:
    virtual HRESULT QueryInterface(const QrGuid &iid, void **object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IQrUnknown() = default;  // freed by Release only
};

// Where a component's notifications go: the "window" of the caller.
// PostMessage is called from the component's worker thread and must only
// queue the message for the window's own thread; it must not block.
class IQrNotifyWindow {
public:
    virtual void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

protected:
    ~IQrNotifyWindow() = default;
};

// Networking component. Startup(0x0202) makes the process's sockets usable
// (a write to a closed connection fails with an error instead of ending the
// process); versions other than 2.x fail with WSAVERNOTSUPPORTED.
class IQrNetwork : public IQrUnknown {
public:
    virtual HRESULT Startup(std::uint16_t version) = 0;
    virtual HRESULT Cleanup() = 0;
};

// --- probe component (files "csf", format in csf_format.h) ---------------
struct QrCsfInformation {
    std::uint32_t size;          // set by the caller to sizeof(QrCsfInformation)
    std::int64_t duration;       // 100-nanosecond units
    std::uint32_t streamCount;
    std::uint32_t reserved;
};

enum QrCsfStreamKind : std::uint32_t { kCsfVideo = 1, kCsfAudio = 2, kCsfPicture = 4 };

struct QrCsfStream {
    std::uint32_t kind;    // QrCsfStreamKind
    std::uint32_t width;   // pixels; 0 for audio
    std::uint32_t height;
    std::uint32_t rate;    // bit rate in kbit/s
};

// One instance per probed file. Open fails (hresultFromWin32 of
// ERROR_FILE_NOT_FOUND / ERROR_ACCESS_DENIED, or ERROR_INVALID_DATA for
// anything that is not a well-formed csf file); GetInformation and GetStreams
// fail with E_UNEXPECTED before a successful Open. The stream list stays
// owned by the component and valid until its Release or the next Open.
class IQrCsfProbe : public IQrUnknown {
public:
    virtual HRESULT Open(const char16_t *filePath, std::uint32_t flags) = 0;
    virtual HRESULT GetInformation(QrCsfInformation *information) = 0;
    // first and count are -1 for every stream.
    virtual HRESULT GetStreams(std::int32_t first, std::int32_t count, const QrCsfStream **streams,
                               std::uint32_t *streamCount) = 0;
};

// --- transfer component ---------------------------------------------------
enum QrTransferNotice : std::uint32_t {
    kNoticeRestart = 1,
    kNoticeProgress = 2,
    kNoticePaused = 4,
    kNoticeEntryComplete = 8,
    kNoticeFailure = 32,
};

// Entry flags as the uploader sets them (OpenEntry gets them without 0x8000).
enum QrEntryFlags : std::uint32_t {
    kEntryFile = 1,
    kEntryFolder = 2,
    kEntryCourseware = 8,
    kEntryTemporary = 0x8000,
};

constexpr std::uint32_t kGreetAnswerUnits = 64;

// One instance per running task. Operations in this order; the expected
// calling order is Prepare, Notify, Connect, Greet, then per entry OpenEntry,
// [StartOffset], Start, [Pause, Start]..., CloseEntry; Stop at any time.
// All operations are called from one thread (the window's); notifications
// arrive through the window given to Notify.
class IQrTransfer : public IQrUnknown {
public:
    // family must be 2 (AF_INET); local must be the any-address, port 0.
    virtual HRESULT Prepare(std::int32_t family, const sockaddr_in *local, std::uint32_t reserved) = 0;
    virtual HRESULT Stop() = 0;
    // The window is not owned; it must outlive the component (or a Stop).
    virtual HRESULT Notify(IQrNotifyWindow *window, std::uint32_t message) = 0;
    // server in network byte order as sockaddr_in always is.
    virtual HRESULT Connect(const sockaddr_in *server, std::uint32_t timeoutMs) = 0;
    // answer: kGreetAnswerUnits units.
    virtual HRESULT Greet(const char16_t *clientName, const char16_t *hostName, char16_t *answer) = 0;
    virtual HRESULT OpenEntry(const char16_t *remotePath, const char16_t *localPath, std::uint32_t mode,
                              std::uint32_t flags, std::int32_t taskId, char16_t *answer, std::uint32_t answerUnits,
                              char16_t *offsetAnswer, std::uint32_t offsetAnswerUnits) = 0;
    // Byte offsets in the local file and on the server; the uploader passes
    // the same value twice and so must every caller (E_INVALIDARG otherwise).
    virtual HRESULT StartOffset(std::int64_t localOffset, std::int64_t remoteOffset) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT CloseEntry() = 0;
    virtual HRESULT SpeedLimit(std::uint64_t bitsPerSecond) = 0;
    // Bytes of the current entry the server holds or that are on their way.
    virtual HRESULT BytesTransferred(std::int64_t *bytes) = 0;
};

// Settings of a transfer component, set before Connect.
class IQrTransferServer : public IQrUnknown {
public:
    // scheme "https" (the default) or "http"; host is saddr, the name the
    // certificate must carry; basePath is spath.
    virtual HRESULT SetServer(const char16_t *scheme, const char16_t *host, const char16_t *basePath) = 0;
    // How long a broken transfer is retried before code 32 (1 to 500 s).
    virtual HRESULT SetRetryTime(std::uint32_t seconds) = 0;
    // Time-out of one request without progress, and of Greet and OpenEntry
    // as a whole (1 to 500 s; default 20).
    virtual HRESULT SetRequestTime(std::uint32_t seconds) = 0;
    // PEM file of extra certificate authorities for https; SUITE_CA_FILE in
    // the environment otherwise, else the system's store.
    virtual HRESULT SetCaFile(const char *pemPath) = 0;
};

// Uploads of an earlier run and their termination; after Greet.
class IQrTransferUploads : public IQrUnknown {
public:
    // The upload URL the next OpenEntry asks first; E_INVALIDARG when it is
    // longer than 2047 bytes or not on the greeted server, E_UNEXPECTED before
    // Greet or while a transfer runs.
    virtual HRESULT ResumeUpload(const char16_t *uploadUrl) = 0;
    // Asks the server to drop an upload; blocks for the request (request
    // time). S_OK dropped or already gone, S_FALSE the server does not
    // offer it, failure otherwise.
    virtual HRESULT TerminateUpload(const char16_t *uploadUrl) = 0;
};

}  // namespace qrres

// Exported by the plugin library (C linkage).
extern "C" {
// Once, before anything else; instance is the program's handle (may be null),
// reserved must be 0.
qrres::HRESULT QRRES_InitGuidModule(void *instance, std::uint32_t reserved);
// The class identifier for a component key; CO_E_NOTINITIALIZED before
// QRRES_InitGuidModule, CLASS_E_CLASSNOTAVAILABLE for an unknown key.
qrres::HRESULT QRRES_LoadGuid(const std::uint8_t key[16], qrres::QrGuid *classId);
// Creates a component of the class and returns the interface asked for (with
// one reference); REGDB_E_CLASSNOTREG for an unknown class, E_NOINTERFACE
// when the class lacks the interface.
qrres::HRESULT QRRES_CreateInstance(const qrres::QrGuid *classId, const qrres::QrGuid *iid, void **object);
}

using PFN_QRRES_InitGuidModule = qrres::HRESULT (*)(void *, std::uint32_t);
using PFN_QRRES_LoadGuid = qrres::HRESULT (*)(const std::uint8_t *, qrres::QrGuid *);
using PFN_QRRES_CreateInstance = qrres::HRESULT (*)(const qrres::QrGuid *, const qrres::QrGuid *, void **);
