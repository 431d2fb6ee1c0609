#include "provka/testing/piloted/autopilot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace provka {

void Autopilot::startFromEnvironment()
{
    const QString path = qEnvironmentVariable("PROVKA_AUTOPILOT");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "autopilot: cannot read %s\n", qPrintable(path));
        return;
    }
    QStringList steps;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')))
            steps << t;
    }
    new Autopilot(steps, qApp);
}

Autopilot::Autopilot(QStringList steps, QObject *parent) : QObject(parent), m_steps(std::move(steps)), m_timer(new QTimer(this))
{
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    connect(m_timer, &QTimer::timeout, this, &Autopilot::poll);
    m_timer->start(100);
}

QWidget *Autopilot::find(const QString &path)
{
    const QStringList names = path.split(QLatin1Char('/'));
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QObject *node = top;
        bool found = true;
        for (const QString &name : names) {
            QObject *child = node->objectName() == name && node == top ? node : node->findChild<QObject *>(name);
            if (!child) {
                found = false;
                break;
            }
            node = child;
        }
        auto *w = qobject_cast<QWidget *>(node);
        if (found && w && w->isVisible() && w->isEnabled())
            return w;
    }
    return nullptr;
}

void Autopilot::poll()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_next >= m_steps.size()) {
        m_timer->stop();
        return;
    }
    if (now < m_waitUntil)
        return;
    const QString step = m_steps.at(m_next);
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString target = step.section(QLatin1Char(' '), 1, 1);
    if (verb == QLatin1String("sleep")) {
        m_waitUntil = now + target.toLongLong();
        ++m_next;
        m_stepStarted = now;
        return;
    }
    if (verb == QLatin1String("waitfile")) {
        // Another program (a test looking at the screen) says when to go on.
        if (QFile::exists(step.section(QLatin1Char(' '), 1))) {
            ++m_next;
            m_stepStarted = now;
        } else if (now - m_stepStarted > kWaitFileMs) {
            std::fprintf(stderr, "autopilot: gave up waiting for the file %s\n", qPrintable(target));
            m_timer->stop();
        }
        return;
    }
    QWidget *w = find(target);
    if (!w) {
        if (now - m_stepStarted > 60000) {
            std::fprintf(stderr, "autopilot: gave up waiting for %s\n", qPrintable(target));
            m_timer->stop();
        }
        return;
    }
    if (verb == QLatin1String("waittext")) {
        // Keys typed on the display reach the control through the input
        // method in their own time: the next step waits for the text,
        // and goes on without it after a while (the test then reads
        // what arrived).
        const QString wanted = step.section(QLatin1Char(' '), 2);
        QString text;
        if (auto *p = qobject_cast<QPlainTextEdit *>(w))
            text = p->toPlainText();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        const bool there = text.contains(wanted);
        if (!there && now - m_stepStarted <= kWaitTextMs)
            return;
        if (!there)
            std::fprintf(stderr, "autopilot: %s holds \"%s\", not \"%s\"; going on\n", qPrintable(target),
                         qPrintable(text), qPrintable(wanted));
        ++m_next;
        m_stepStarted = now;
        return;
    }
    ++m_next;
    m_stepStarted = now;
    // Act after this poll returns: a click may open a modal loop.
    QTimer::singleShot(0, w, [w, verb, step] {
        if (verb == QLatin1String("click")) {
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                b->click();
        } else if (verb == QLatin1String("doubleclick")) {
            if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                // The second press is handled at the first event pump inside
                // the first one, and only reaches a button a learner could
                // still press.
                const QPointer<QAbstractButton> again(b);
                QTimer::singleShot(0, qApp, [again] {
                    if (again && again->isVisible() && again->isEnabled())
                        again->click();
                });
                b->click();
            }
        } else if (verb == QLatin1String("key")) {
            const QString name = step.section(QLatin1Char(' '), 2, 2);
            const int key = name == QLatin1String("Escape") ? Qt::Key_Escape
                            : name == QLatin1String("Return") ? Qt::Key_Return
                                                               : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(w, &press);
            if (const QPointer<QWidget> still(w); still)
                QApplication::sendEvent(w, &release);
        } else if (verb == QLatin1String("focus")) {
            w->activateWindow();
            w->setFocus(Qt::OtherFocusReason);
        } else if (verb == QLatin1String("close")) {
            w->window()->close();
        } else if (verb == QLatin1String("type")) {
            const QString text = step.section(QLatin1Char(' '), 2);
            if (auto *e = qobject_cast<QLineEdit *>(w))
                e->insert(text);
            else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
                // As a learner types: focus, caret at the end.
                p->setFocus();
                p->moveCursor(QTextCursor::End);
                p->insertPlainText(text);
            }
            else if (auto *t = qobject_cast<QTextEdit *>(w))
                t->insertPlainText(text);
        } else if (verb == QLatin1String("shot")) {
            w->grab().save(step.section(QLatin1Char(' '), 2));
        } else if (verb == QLatin1String("where")) {
            // Where the control lies on the screen and, for a text box,
            // where its caret is: "x y width height caret-x caret-y
            // caret-width caret-height" (the whole control when it has
            // none), for a test that points at it.
            const QRect box(w->mapToGlobal(QPoint(0, 0)), w->size());
            QRect caret = box;
            if (auto *p = qobject_cast<QPlainTextEdit *>(w))
                caret = QRect(p->viewport()->mapToGlobal(p->cursorRect().topLeft()), p->cursorRect().size());
            QFile out(step.section(QLatin1Char(' '), 2));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                              .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                              .arg(caret.x()).arg(caret.y()).arg(caret.width()).arg(caret.height())
                              .toLatin1());
        }
    });
}

}  // namespace provka
