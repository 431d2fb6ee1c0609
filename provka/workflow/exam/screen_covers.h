#pragma once
// While the exam runs, every display shows a window of the exam client: the
// exam window on its own display, and on each other display a plain cover
// window (the exam's title and "考试进行中"), full screen and above other
// windows like the exam window, without a task-bar entry. The covers are
// made again whenever a display is attached or removed, or the exam window
// moves to another display. A cover never keeps the keyboard: activated
// (clicked), it hands the keyboard back to the exam window.
//
// Which displays were covered goes to the exam client's log.
//
// A machine setting ([EXAMROOM] SeveralDisplays=refuse) makes the exam
// refuse to start while more than one display is attached instead
// (refusesToStart(), refusalText()); a display attached later during the
// exam is covered all the same.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QScreen;
class QWidget;

namespace provka {

class ScreenCovers : public QObject {
    Q_OBJECT
public:
    explicit ScreenCovers(QWidget *examWindow);
    ~ScreenCovers() override;

    // Covers every display but the exam window's, and keeps doing so.
    void engage();
    // Takes the covers away.
    void release();
    // The title the covers show.
    void setTitle(const QString &title);
    // Brings the covers above other windows again.
    void raise();

    bool engaged() const { return m_engaged; }
    // The cover windows now shown.
    QList<QWidget *> covers() const;

    // The number of displays the toolkit reports.
    static int displayCount();
    // True when the machine setting asks to refuse an exam on several
    // displays and more than one is attached now.
    static bool refusesToStart();
    // What the learner is told then: the count and how to go on.
    static QString refusalText(int displays);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget *makeCover(QScreen *screen);

    QWidget *m_exam;
    QString m_title;
    QList<QPointer<QWidget>> m_covers;
    bool m_engaged = false;
    bool m_rebuildPending = false;
};

}  // namespace provka
