// A plain X client owning one window with the title given as argument 1
// (UTF-8). It prints the window id once the window is mapped and exits with
// status 0 when asked to close through WM_DELETE_WINDOW, or with 3 after a
// minute so that a failed test leaves nothing behind.
//
// Argument 2 picks how the window presents itself:
//   utf8 (default)  _NET_WM_NAME and WM_NAME as UTF8_STRING, WM_DELETE_WINDOW
//   wm-name-only    only WM_NAME, as a Latin-1 STRING, WM_DELETE_WINDOW
//   no-delete       _NET_WM_NAME, no WM_PROTOCOLS at all
//   grouped         as a toolkit does it: the title goes to a hidden client
//                   leader window; the shown window is titled "<title> page"
//                   and names the leader as its WM_CLIENT_LEADER
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TITLE [utf8|wm-name-only|no-delete]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const std::string mode = argc > 2 ? argv[2] : "utf8";

    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "cannot open display\n");
        return 2;
    }
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 1, BlackPixel(d, 0), WhitePixel(d, 0));
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    std::string shownTitle = title;
    if (mode == "grouped") {
        const Window leader = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const auto *name = reinterpret_cast<const unsigned char *>(title.data());
        XChangeProperty(d, leader, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, name,
                        static_cast<int>(title.size()));
        const Atom clientLeader = XInternAtom(d, "WM_CLIENT_LEADER", False);
        long id = static_cast<long>(leader);
        for (Window each : {leader, w})
            XChangeProperty(d, each, clientLeader, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&id), 1);
        shownTitle = title + " page";
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(shownTitle.data());
    const int length = static_cast<int>(shownTitle.size());
    if (mode == "wm-name-only") {
        // STRING properties hold Latin-1: re-encode the UTF-8 argument.
        std::string latin1;
        for (size_t i = 0; i < title.size(); ++i) {
            const auto c = static_cast<unsigned char>(title[i]);
            if ((c & 0xE0) == 0xC0 && i + 1 < title.size()) {
                latin1 += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(title[i + 1]) & 0x3F));
                ++i;
            } else {
                latin1 += static_cast<char>(c);
            }
        }
        XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(latin1.data()), static_cast<int>(latin1.size()));
    } else {
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, bytes, length);
        XChangeProperty(d, w, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
    }
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    if (mode != "no-delete")
        XSetWMProtocols(d, w, &deleteWindow, 1);
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);

    const time_t deadline = std::time(nullptr) + 60;
    bool announced = false;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !announced) {
                std::printf("%lu\n", static_cast<unsigned long>(w));
                std::fflush(stdout);
                announced = true;
            }
            if (e.type == ClientMessage && e.xclient.format == 32
                && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) {
                XDestroyWindow(d, w);
                XCloseDisplay(d);
                return 0;
            }
        }
        if (std::time(nullptr) > deadline)
            return 3;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 200);
    }
}
