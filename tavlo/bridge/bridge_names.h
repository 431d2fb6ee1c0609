#pragma once
// Names shared by the page side (the script injected into every frame) and
// the browser side (PageBridge): the private scheme the script calls, its
// endpoints, the page functions and values, the query router's functions and
// the messages the browser acts on.
namespace tavlo::bridge {

// The private secure scheme of the synchronous calls. Registered before the
// application object exists (registerBridgeScheme()).
inline constexpr char kBridgeScheme[] = "tavlo-bridge";

// Endpoints: "<scheme>:<endpoint>?c=<context>&u=<document URL>&..."
inline constexpr char kEndpointInit[] = "init";          // a new script context
inline constexpr char kEndpointCall[] = "call";          // n=<function>&a=<arguments>
inline constexpr char kEndpointQuery[] = "query";        // r=<request>
inline constexpr char kEndpointNavigate[] = "navigate";  // t=<URL as the page wrote it>
inline constexpr char kEndpointFocus[] = "focus";        // e=0|1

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

// The focus notification (the browser keeps the last value).
inline constexpr char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

}  // namespace tavlo::bridge
