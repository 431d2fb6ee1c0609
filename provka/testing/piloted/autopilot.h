#pragma once
// Drives the exam client's windows from a script, so whole-program tests
// and the unattended demo can take an exam without anybody at the screen.
// PROVKA_AUTOPILOT names the script; one step a line:
//   click <path>        press a button or tick a check box / radio button
//   doubleclick <path>  press it twice, the second press arriving while the
//                       first is still being handled (as an impatient
//                       learner's does while a service call runs)
//   key <path> <key>    press a key on that control (Escape, Return)
//   close <path>        ask that window to close, as its close button does
//   focus <path>        give that control the keyboard focus (keys then come
//                       from the display, as a learner types them)
//   waitfile <file>     wait (up to 10 minutes) until the file exists
//   type <path> <text>  put text into an edit or memo (appended)
//   sleep <ms>          wait
//   waittext <path> <text>  wait (up to 30 s) until that edit or memo holds
//                       the text, then go on whether it does or not
//   shot <path> <file>  save a picture of that window or control (PNG)
//   where <path> <file> write where the control and its caret lie on the
//                       screen (x y w h, then the caret's x y w h)
// A <path> is an object name, or names joined by "/" (a child of a child),
// searched in every visible top-level window. Each step waits (up to 60 s)
// until its control is visible and enabled. Lines starting with "#" and
// empty lines are skipped. Without PROVKA_AUTOPILOT nothing happens.
//
// Only the test build of the client (provka-piloted) has it: an installed
// exam client never answers an exam from a script.
#include <QObject>
#include <QStringList>

class QTimer;
class QWidget;

namespace provka {

class Autopilot : public QObject {
public:
    static void startFromEnvironment();
    explicit Autopilot(QStringList steps, QObject *parent = nullptr);

private:
    void poll();
    static QWidget *find(const QString &path);

    static constexpr qint64 kWaitFileMs = 600000;
    static constexpr qint64 kWaitTextMs = 30000;

    QStringList m_steps;
    int m_next = 0;
    qint64 m_waitUntil = 0;
    qint64 m_stepStarted = 0;
    QTimer *m_timer;
};

}  // namespace provka
