/*
 * Keeps a full-screen window on each display other than the exam window's, from engage() until
 * release(). Both the application's screen signals and the exam window's own screen change lead to
 * scheduleRebuild(), which defers to a single rebuild() that deletes all covers and makes new
 * ones. m_engaged gates this path, so signals that arrive before engage() or after release()
 * change nothing. The covers have no parent widget; m_covers is what tracks them for deletion,
 * through guarded pointers.
 */
#include "provka/workflow/exam/screen_covers.h"

#include "provka/core/exam_log.h"
#include "provka/core/provka_settings.h"
#include "provka/workflow/exam/window_states.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace provka {
namespace {

const QString kInProgress = QStringLiteral("考试进行中");

// Gives the log form of a display, for example "HDMI-1" (1920,0 1920x1080): name in quotes, then
// position and size. The pointer is dereferenced at once, so it must not be null.
QString describe(const QScreen *screen)
{
    const QRect g = screen->geometry();
    return QStringLiteral("\"%1\" (%2,%3 %4x%5)")
        .arg(screen->name())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

QLabel *coverLabel(const QString &text, int pointSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a title that contains markup characters from being interpreted as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace

// The exam window is also the QObject parent, so this object ends with it at the latest and m_exam
// stays usable until then.
ScreenCovers::ScreenCovers(QWidget *examWindow) : QObject(examWindow), m_exam(examWindow)
{
    connect(qApp, &QGuiApplication::screenAdded, this, &ScreenCovers::scheduleRebuild);
    connect(qApp, &QGuiApplication::screenRemoved, this, &ScreenCovers::scheduleRebuild);
}

ScreenCovers::~ScreenCovers()
{
    // The exam window's destruction would not take these parentless windows along. A pointer whose
    // widget is already gone reads null, and deleting null does nothing.
    for (const QPointer<QWidget> &cover : m_covers)
        delete cover.data();
}

int ScreenCovers::displayCount() { return int(QGuiApplication::screens().size()); }

bool ScreenCovers::refusesToStart() { return ProvkaSettings::refuseSeveralDisplays() && displayCount() > 1; }

QString ScreenCovers::refusalText(int displays)
{
    return QStringLiteral("这台电脑现在连接了%1台显示器，本考场规定考试时只能使用一台显示器，考试不能开始。"
                          "请断开其他显示器（或在系统设置中只保留一台显示器），然后重新打开考试程序进入考试。")
        .arg(displays);
}

void ScreenCovers::engage()
{
    if (m_engaged)
        return;
    // Set before rebuild(), which returns at once while this is false.
    m_engaged = true;
    // The exam window may be moved to another display (its own was
    // removed): the covers follow.
    m_exam->winId();
    // The winId() call forces the native window into being, so there is a handle to connect to
    // even before the first show. The connection outlives release(); UniqueConnection keeps a
    // second engage() from adding another.
    if (QWindow *w = m_exam->windowHandle())
        connect(w, &QWindow::screenChanged, this, &ScreenCovers::scheduleRebuild, Qt::UniqueConnection);
    rebuild();
}

void ScreenCovers::release()
{
    if (!m_engaged)
        return;
    // A rebuild already queued by scheduleRebuild() still fires after this, finds the flag false
    // and makes no covers.
    m_engaged = false;
    const int count = int(m_covers.size());
    for (const QPointer<QWidget> &cover : m_covers)
        delete cover.data();
    m_covers.clear();
    if (count > 0)
        qCInfo(lcExam).noquote() << QStringLiteral("the cover windows of %1 further displays are gone").arg(count);
}

void ScreenCovers::setTitle(const QString &title)
{
    // Kept for covers made later by makeCover(); the loop updates those that exist now.
    m_title = title;
    for (const QPointer<QWidget> &cover : m_covers) {
        if (!cover)
            continue;
        if (auto *label = cover->findChild<QLabel *>(QStringLiteral("lblCoverTitle")))
            label->setText(title);
        cover->setAccessibleDescription(title);
    }
}

void ScreenCovers::raise()
{
    for (const QPointer<QWidget> &cover : m_covers)
        if (cover)
            cover->raise();
}

QList<QWidget *> ScreenCovers::covers() const
{
    QList<QWidget *> shown;
    for (const QPointer<QWidget> &cover : m_covers)
        if (cover)
            shown << cover.data();
    return shown;
}

void ScreenCovers::scheduleRebuild()
{
    // After the toolkit has moved its windows off a removed display.
    if (!m_engaged || m_rebuildPending)
        return;
    // Merges a burst of signals: if two displays vanish before the timer fires, the second call
    // returns early and one rebuild handles both.
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a screen change signalled during rebuild() can queue
        // another one.
        m_rebuildPending = false;
        rebuild();
    });
}

void ScreenCovers::rebuild()
{
    if (!m_engaged)
        return;
    for (const QPointer<QWidget> &cover : m_covers)
        delete cover.data();
    m_covers.clear();
    const QScreen *examScreen = m_exam->screen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (examScreen)
        qCInfo(lcExam).noquote() << QStringLiteral("%1 display(s) attached; the exam window is on display %2")
                                        .arg(screens.size())
                                        .arg(describe(examScreen));
    // With three displays and the exam on the second, the first and third get covers.
    for (QScreen *screen : screens) {
        if (screen == examScreen)
            continue;
        m_covers << makeCover(screen);
        qCInfo(lcExam).noquote() << QStringLiteral("a cover window covers display %1").arg(describe(screen));
    }
}

QWidget *ScreenCovers::makeCover(QScreen *screen)
{
    // A window of its own (not a child of the exam window, whose display
    // it does not share), ended with the covers.
    auto *cover = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    cover->setObjectName(QStringLiteral("ForCover"));
    // Closing a cover only hides it; deletion stays with rebuild(), release() and the destructor.
    cover->setAttribute(Qt::WA_DeleteOnClose, false);
    cover->setWindowTitle(kInProgress);
    cover->setAccessibleName(kInProgress);
    cover->setAccessibleDescription(m_title);
    cover->setFocusPolicy(Qt::NoFocus);
    // Fills the window with the palette's Window colour set below; the labels inherit WindowText
    // from the same palette.
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, QColor(0x1f, 0x3a, 0x5f));
    palette.setColor(QPalette::WindowText, Qt::white);
    cover->setPalette(palette);
    auto *layout = new QVBoxLayout(cover);
    layout->addStretch(1);
    QLabel *title = coverLabel(m_title, 28, cover);
    // setTitle() finds the label by this name, so both places must agree.
    title->setObjectName(QStringLiteral("lblCoverTitle"));
    layout->addWidget(title);
    QLabel *state = coverLabel(kInProgress, 36, cover);
    state->setObjectName(QStringLiteral("lblCoverState"));
    layout->addWidget(state);
    layout->addStretch(1);
    // Installed before showing, so the first resize and state events already reach eventFilter().
    cover->installEventFilter(this);

    // Screen, geometry and window hints are set while the cover is still unmapped, so that it
    // opens on its own display and the window manager finds the task-bar property when mapping it.
    cover->setScreen(screen);
    cover->setGeometry(screen->geometry());
    hideFromTaskbar(cover);
    addWindowStates(cover, WindowState::KeepAbove);
    cover->showFullScreen();
    cover->raise();
    return cover;
}

bool ScreenCovers::eventFilter(QObject *watched, QEvent *event)
{
    // Said once the window manager has made a cover as big as its display.
    if (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) {
        // The cast holds because makeCover() installs this filter on covers alone.
        auto *cover = static_cast<QWidget *>(watched);
        const QScreen *screen = cover->screen();
        // All conditions must meet: on a 1920x1080 display, a resize event at a smaller size logs
        // nothing. The coverNoted property then limits the message to one per cover, and a rebuilt
        // cover logs anew.
        if (screen && cover->isFullScreen() && cover->size() == screen->size() &&
            !cover->property("coverNoted").toBool()) {
            cover->setProperty("coverNoted", true);
            qCInfo(lcExam).noquote() << QStringLiteral("the cover window covers the whole of display %1")
                                            .arg(describe(screen));
        }
    }
    // A cover that got the keyboard (a window manager that activates
    // windows on a click whatever they say) gives it back to the exam.
    if (event->type() == QEvent::WindowActivate && m_engaged) {
        // Deferred until the current activation has been handled. The timer is dropped if the exam
        // window is destroyed first, and a hidden exam window is not activated.
        QTimer::singleShot(0, m_exam, [exam = QPointer<QWidget>(m_exam)] {
            if (exam && exam->isVisible())
                exam->activateWindow();
        });
    }
    // The event is only observed; the base class returns false, so the cover still handles it.
    return QObject::eventFilter(watched, event);
}

}  // namespace provka
