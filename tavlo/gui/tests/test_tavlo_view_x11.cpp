// The tab view's window behaviour (keys, F5 against the window's
// accelerator, clicks that open new tabs, drags) on a real X server (Xvfb
// started by the test).
#define TAVLO_VIEW_ON_X11
#include "test_tavlo_view.cpp"
