// A plain X client owning one window with the title given as argument 1
// (UTF-8). It takes part in WM_DELETE_WINDOW, prints "ready" once the
// window is mapped, and exits with status 0 when asked to close, or 3 after
// argument 2 seconds (default 60) so that a failed test leaves nothing behind.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TITLE [SECONDS]\n", argv[0]);
        return 2;
    }
    const char *title = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "cannot open display\n");
        return 2;
    }
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 1, BlackPixel(d, 0), WhitePixel(d, 0));
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title), static_cast<int>(std::strlen(title)));
    XChangeProperty(d, w, XA_WM_NAME, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char *>(title),
                    static_cast<int>(std::strlen(title)));
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);

    const time_t deadline = std::time(nullptr) + seconds;
    bool announced = false;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !announced) {
                std::printf("ready\n");
                std::fflush(stdout);
                announced = true;
            }
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) {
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
