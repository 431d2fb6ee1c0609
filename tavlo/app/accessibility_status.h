#pragma once
// The desktop's accessibility status, read from the session bus before the
// engine starts, and the engine's page accessibility switched on by it.
//
// The desktop keeps the status on its accessibility bus launcher
// (org.a11y.Bus at /org/a11y/bus, interface org.a11y.Status): IsEnabled
// (assistive technology wants the applications' trees) and
// ScreenReaderEnabled. The toolkit reads the same properties for its own
// widgets, but the engine exposes page content only when told so in the
// environment before it starts (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY).
//
//   tavlo::enableEngineAccessibility(tavlo::readAccessibilityStatus(kStatusReadMs));
#include <QString>

namespace tavlo {

struct AccessibilityStatus
{
    bool answered = false;  // the launcher answered within the bound
    bool isEnabled = false;
    bool screenReaderEnabled = false;

    bool on() const { return isEnabled || screenReaderEnabled; }
};

// How long the start waits for the launcher's answer at most.
inline constexpr int kStatusReadMs = 1000;

// Reads the status on the session bus (or the bus at `busAddress`), waiting
// at most `timeoutMs` for the answer. The launcher is not started for the
// question: a desktop without it running has its accessibility off. No bus,
// no launcher, an error or no answer in time: all off. The bound is the
// question's; connecting is a local socket's connect and greeting.
AccessibilityStatus readAccessibilityStatus(int timeoutMs);
AccessibilityStatus readAccessibilityStatus(const QString &busAddress, int timeoutMs);

// Whether the engine is to expose page content: the status is on, or the
// toolkit's accessibility is forced on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON
// set, with any value, as the toolkit reads it).
bool engineAccessibilityWanted(const AccessibilityStatus &status);

// Sets QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=1 when wanted and the
// variable is not set already (a value given by the user stands). Before
// the engine's first profile. Returns whether the variable is set after.
bool enableEngineAccessibility(const AccessibilityStatus &status);

}  // namespace tavlo
