/*
 * Finds X windows and sends them input by running xdotool on the test desktop, one process per
 * step. windows() does the searching, and both wait methods poll it until a match appears or none
 * is left. The input methods that take a window call activate() first, since typed keys go to
 * whichever window has the focus. Nothing is cached, so an XWindow may be gone by the time it is
 * used, which shows as a failed call.
 */
#include "testkit/desktop_input.h"

#include "testkit/test_desktop.h"

#include <QRegularExpression>

namespace testkit {

int DesktopInput::xdotool(const QStringList &args, QByteArray *out, int ms) const
{
    return m_desktop.run(QStringLiteral("xdotool"), args, out, ms);
}

std::vector<XWindow> DesktopInput::windows(const QString &pattern) const
{
    std::vector<XWindow> found;
    QByteArray out;
    // The exit code is not checked: a search without a match leaves `out` empty, and so the
    // result.
    xdotool({"search", "--onlyvisible", "--name", pattern}, &out, 10000);
    // Two engines read the pattern, xdotool's POSIX one and Qt's Perl-compatible one, so use
    // syntax both share. xdotool ignores case, but this second match does not.
    const QRegularExpression exact(pattern);
    for (const QByteArray &line : out.split('\n')) {
        const QString id = QString::fromLatin1(line.trimmed());
        if (id.isEmpty())
            continue;
        XWindow w;
        w.id = id;
        QByteArray text;
        if (xdotool({"getwindowname", id}, &text, 10000) != 0)
            continue;  // gone since the search
        w.title = QString::fromUtf8(text).trimmed();
        if (!exact.match(w.title).hasMatch())
            continue;  // the search also looks at class names
        QByteArray pid;
        // A window that names no process keeps pid -1 and is still listed.
        if (xdotool({"getwindowpid", id}, &pid, 10000) == 0)
            w.pid = pid.trimmed().toLongLong();
        found.push_back(w);
    }
    return found;
}

bool DesktopInput::waitForWindow(const QString &pattern, int ms, XWindow *found) const
{
    return waitUntil([&] {
        const std::vector<XWindow> ws = windows(pattern);
        if (ws.empty())
            return false;
        // The first in xdotool's order, not necessarily the topmost. `found` is untouched on a
        // time-out.
        if (found)
            *found = ws.front();
        return true;
    }, ms);
}

// A window whose title no longer matches counts as gone too.
bool DesktopInput::waitForNoWindow(const QString &pattern, int ms) const
{
    return waitUntil([&] { return windows(pattern).empty(); }, ms);
}

QRect DesktopInput::geometry(const XWindow &w) const
{
    QByteArray out;
    if (xdotool({"getwindowgeometry", "--shell", w.id}, &out) != 0)
        return {};
    // moveLeft() and moveTop() keep the size, and setWidth() and setHeight() keep the corner, so
    // the order of the lines does not matter. X=10 and WIDTH=200 give left 10 and right 209. Other
    // keys are ignored.
    QRect r;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv[1].trimmed().toInt();
        if (kv[0] == "X")
            r.moveLeft(v);
        else if (kv[0] == "Y")
            r.moveTop(v);
        else if (kv[0] == "WIDTH")
            r.setWidth(v);
        else if (kv[0] == "HEIGHT")
            r.setHeight(v);
    }
    return r;
}

bool DesktopInput::activate(const XWindow &w) const
{
    // Raised and focused by the tool itself: a bare X server has no window
    // manager to do it on request, and a window manager honours it.
    return xdotool({"windowraise", w.id, "windowfocus", w.id}) == 0;
}

bool DesktopInput::click(const XWindow &w, int x, int y, int button) const
{
    // --window makes x and y relative to the window. --sync waits for the pointer to move, so the
    // click cannot land at the old place.
    return activate(w) && xdotool({"mousemove", "--sync", "--window", w.id, QString::number(x), QString::number(y),
                                   "click", QString::number(button)}) == 0;
}

bool DesktopInput::pressKeys(const XWindow &w, const QStringList &keys) const
{
    // --clearmodifiers lifts modifiers that are held down, which would otherwise turn a plain key
    // into a shortcut.
    return activate(w) && xdotool(QStringList{"key", "--clearmodifiers", "--delay", "50"} + keys) == 0;
}

bool DesktopInput::type(const XWindow &w, const QString &text) const
{
    return activate(w) && xdotool({"type", "--delay", "20", text}) == 0;
}

bool DesktopInput::parkPointer() const
{
    // Coordinates start at 0: on a 1024x768 screen the last pixel is (1023, 767).
    const QSize s = m_desktop.screenSize();
    return xdotool({"mousemove", QString::number(s.width() - 1), QString::number(s.height() - 1)}) == 0;
}

}  // namespace testkit
