#pragma once
// A program's objects read straight from the accessibility bus (the AT-SPI
// D-Bus interfaces), one blocking call at a time on a connection of its
// own that handles no events: the browser's pages announce objects by the
// thousand, and a client that answers those announcements with calls of
// its own while waiting for a reply can wait for ever.
//
//   testkit::AccessibilityBus a11y(desktop); a11y.start();   // launcher, status on
//   tavlo::testing::BusReader reader(a11y.address());
//   std::vector<BusObject> all = reader.showingObjects(pid);
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tavlo::testing {

struct BusObject
{
    QString role;  // "push button", "heading", "link", ...
    QString name;
    bool focusable = false;
    bool focused = false;

    QString describe() const;
};

// Controls a screen reader must be able to name: what takes the focus, and
// buttons, boxes, fields, lists, tables, tabs and menu items.
bool isControl(const BusObject &object);

class BusReader
{
public:
    explicit BusReader(const QString &busAddress);
    ~BusReader();

    // The showing objects of the program with process `pid`, depth first in
    // the toolkit's order; empty while it is not on the bus.
    std::vector<BusObject> showingObjects(qint64 pid) const;
    bool waitFor(qint64 pid, const std::function<bool(const std::vector<BusObject> &)> &done, int ms,
                 std::vector<BusObject> *last = nullptr) const;

private:
    QString m_name;
};

}  // namespace tavlo::testing
