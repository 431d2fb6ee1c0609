#pragma once
// Names shared by the page side (the script injected into every frame) and
// the browser side (PageBridge): the private scheme the script calls, its
// endpoints, the page functions and values, the query router's functions and
// the messages the browser acts on.
namespace tavlo::bridge {

// The private secure scheme of the synchronous calls. Registered before the
// application object exists (registerBridgeScheme()).
inline constexpr char kBridgeScheme[] = "tavlo-bridge";

// Endpoints: "<scheme>:<endpoint>?u=<document URL>&...". The script calls
// them only when a page calls a function or first reads a value that needs
// the browser, never while a document is being created.
inline constexpr char kEndpointCall[] = "call";      // n=<function>&a=<arguments>
inline constexpr char kEndpointValue[] = "value";    // n=<value>: a value for trusted frames only
inline constexpr char kEndpointQuery[] = "query";    // r=<request>
inline constexpr char kEndpointLaunch[] = "launch";  // t=<URL as the page wrote it>

// The scheme of the script's hand-over of a private address after a gesture
// ("<scheme>:?t=<URL as the page wrote it>"), for frames that may not launch
// without one. It is registered with nothing, so the engine treats it as a
// scheme it has no handler for: it lets a frame navigate to it only under
// the page's rule for such schemes (outside the academy, after a gesture in
// that frame) and only as it lets that frame navigate the target window at
// all (a frame of another site its top window after a gesture, a sandboxed
// one with its sandbox's flag).
inline constexpr char kHandOverScheme[] = "tavlo-launch";

// The injected script's name; what it writes to the console arrives at its
// own page with the source "userscript:<name>" (see TavloPage).
inline constexpr char kScriptName[] = "tavlo-page-functions";

// The one exception text of the page functions.
inline constexpr char kInvalidParameters[] = "Invalid function parameters";

// Property attributes as the page sees them.
enum PropertyAttribute : int {
    kReadOnly = 1,
    kDontEnum = 2,
    kDontDelete = 4,
    kLocked = kReadOnly | kDontEnum | kDontDelete,
};

// Values.
inline constexpr char kVersion[] = "vesk_Version";
inline constexpr char kVersionName[] = "vesk_VersionName";
inline constexpr char kApplication[] = "vesk_Application";
inline constexpr char kSystemVersion[] = "vesk_SystemVersion";
inline constexpr char kSystemInfo[] = "vesk_SystemInfo";
inline constexpr char kDeviceId[] = "vesk_DeviceId";
inline constexpr char kDeviceIdHash[] = "vesk_DeviceIdHash";

// Functions.
inline constexpr char kAutoUpdate[] = "vesk_AutoUpdate";
inline constexpr char kInitialize[] = "vesk_Initialize";
inline constexpr char kLocalIPAddress[] = "vesk_LocalIPAddress";
inline constexpr char kStartupBrowser[] = "vesk_StartupBrowser";
inline constexpr char kStartupExamination[] = "vesk_StartupExamination";
inline constexpr char kStartupExaminationDirect[] = "vesk_StartupExaminationDirect";
inline constexpr char kQuit[] = "vesk_Quit";
inline constexpr char kEncryptData[] = "vesk_EncryptData";
inline constexpr char kDecryptData[] = "vesk_DecryptData";
inline constexpr char kSaveToken[] = "vesk_SaveToken";
inline constexpr char kLoadToken[] = "vesk_LoadToken";

// The query router.
inline constexpr char kQueryFunction[] = "veskQuery";
inline constexpr char kQueryCancelFunction[] = "veskQueryCancel";
inline constexpr char kRequestQueryVersion[] = "queryVersion";
inline constexpr char kRequestQueryDeviceId[] = "queryDeviceId";
inline constexpr char kRequestQuit[] = "requestQuit";
// What onFailure gets for a request no handler answers (or one this frame
// may not make).
inline constexpr int kQueryNotHandledCode = -1;
inline constexpr char kQueryNotHandledMessage[] = "The query was not handled";

// Messages the script gives its own page (the tab it runs in) on the
// console: "<message> <argument>".
// Whether an editable field has the focus ("1"/"0"); each tab keeps its own.
inline constexpr char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";
// The ticket the browser gave a granted "requestQuit": the tab it arrives
// at is the one that asked to quit.
inline constexpr char kRequestQuitMessage[] = "ClientRenderer.RequestQuit";

}  // namespace tavlo::bridge
