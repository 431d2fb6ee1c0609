#pragma once
// The messages between the engine's handler (SimpleHandler) and the windows.
//
// The handler decides what the engine's events mean and never changes a
// widget itself; it hands a message to the window that acts on it: the main
// frame for everything about tabs and the status bar, the tab's view for its
// own caption, address and back/forward state. A "sent" message is handled
// before the handler goes on (and may answer); a "posted" one is queued on
// the receiver's event loop and handled later, after the receiver checked it
// still exists.
//
//   id       mode  receiver    browser   text / flags
//   0x87D0   send  tab view    yes       title
//   0x87D2   send  main frame  yes       status text
//   0x87D3   post  tab view    yes       canGoBack, canGoForward
//   0x87D4   send  main frame  -         (answer: the new tab's page, or none)
//   0x87D5   send  tab view    yes       URL ("data:text/html" for error pages)
//   0x87D6   post  main frame  -         URL to open in a new tab
//   0x87D7   send  tab view    yes       -
//   0x87D8   post  main frame  yes       -
//   0x87D9   post  main frame  -         full path of the downloaded file
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

namespace tavlo::engine {

enum HandlerMessageId : int {
    kMsgTitleChange = 0x87D0,       // 34768
    kMsgStatusMessage = 0x87D2,     // 34770
    kMsgLoadingState = 0x87D3,      // 34771
    kMsgPopupRequest = 0x87D4,      // 34772
    kMsgAddressChange = 0x87D5,     // 34773
    kMsgOpenInNewTab = 0x87D6,      // 34774
    kMsgBrowserCreated = 0x87D7,    // 34775
    kMsgCloseRequest = 0x87D8,      // 34776
    kMsgDownloadComplete = 0x87D9,  // 34777
};

enum class Delivery { Send, Post };

constexpr Delivery deliveryOf(HandlerMessageId id)
{
    switch (id) {
    case kMsgLoadingState:
    case kMsgOpenInNewTab:
    case kMsgCloseRequest:
    case kMsgDownloadComplete:
        return Delivery::Post;
    default:
        return Delivery::Send;
    }
}

struct HandlerMessage
{
    HandlerMessageId id;
    QPointer<QWebEnginePage> browser;  // the browser the message is about (tab's page), when it names one
    QString text;                      // title, status text, URL or file path
    bool canGoBack = false;            // kMsgLoadingState
    bool canGoForward = false;         // kMsgLoadingState
};

// A window that receives the handler's messages: the main frame and every
// tab view implement it.
class HandlerWindow
{
public:
    virtual ~HandlerWindow() = default;
    virtual void handleMessage(const HandlerMessage &message) = 0;
};

// The main frame's answer to kMsgPopupRequest: opens a tab whose document
// path is "about:attach" (never loaded) and returns the page the pop-up is
// created in, or null when no tab could be made (the pop-up is suppressed).
class PopupHost
{
public:
    virtual ~PopupHost() = default;
    virtual QWebEnginePage *popupRequest() = 0;
};

}  // namespace tavlo::engine
