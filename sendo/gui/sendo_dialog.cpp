/*
 * Shows the upload queue as a window with a task list, a status panel, buttons and a tray icon.
 * The TaskQueue holds the tasks; a row stores its task's id, and the queue's signals drive the
 * row, button and status refreshes. User actions go the other way, through the selected rows to
 * calls on the queue. Closing the window or pressing Escape hides it, while exitProgram() saves
 * the queue and ends the dialog. The layout and the signal connections must stand before
 * restore(), because restored tasks enter the list through taskAdded.
 */
#include "sendo/gui/sendo_dialog.h"

#include "common/prompt.h"
#include "sendo/core/sendo_paths.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/core/token_protect.h"
#include "sendo/gui/progress_delegate.h"
#include "sendo/gui/sendo_option_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QIcon programIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 120, 215));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 2, 28, 28, 6, 6);
    p.setBrush(Qt::white);
    const QPoint arrow[] = {{16, 6}, {26, 17}, {20, 17}, {20, 26}, {12, 26}, {12, 17}, {6, 17}};
    p.drawPolygon(arrow, 7);
    return QIcon(pm);
}

}  // namespace

CSendoDialog::CSendoDialog(qrres::ComponentLibrary *library, QWidget *parent)
    : QDialog(parent), m_library(library), m_queue(new sendo::TaskQueue(library, this))
{
    setObjectName(QStringLiteral("CSendoDialog"));
    setWindowTitle(sendo::texts::kMainCaption);
    // Set before buildTray(), which takes the tray's icon from the window.
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_clock.start();

    m_queue->setSettings(sendo::SendoSettings::load());
    m_queue->setTaskFile(sendo::taskFilePath(), sendo::defaultTokenKeyFile());
    buildLayout();
    buildTray();

    connect(m_queue, &sendo::TaskQueue::taskAdded, this, [this](int id) {
        addRow(id);
        if (!m_restoring)
            refreshButtons();
    });
    connect(m_queue, &sendo::TaskQueue::taskChanged, this, [this](int id) {
        if (QTreeWidgetItem *row = rowOf(id))
            refreshRow(row);
        refreshButtons();
        refreshStatus();
    });
    connect(m_queue, &sendo::TaskQueue::taskRemoved, this, [this](int id) {
        // Deleting the item also takes it out of the list; a null from rowOf() does nothing.
        delete rowOf(id);
        refreshButtons();
    });
    connect(m_queue, &sendo::TaskQueue::stepped, this, [this] {
        refreshRows();
        refreshStatus();
    });
    connect(m_queue, &sendo::TaskQueue::tasksRestored, this, &CSendoDialog::tellRestored);
    // The text is copied into the inner lambda, since the signal's reference may be gone when the
    // timer fires.
    connect(m_queue, &sendo::TaskQueue::entryRestarted, this, [this](int, const QString &why) {
        // Told once the step that found it is over.
        QTimer::singleShot(0, this, [why] {
            suite::showMessage(sendo::texts::kHintCaption, why, suite::PromptIcon::Information);
        });
    });
    // The unfinished tasks of the last run, before any launch could replace
    // their file; their rows drawn, and the buttons set, once.
    m_list->setUpdatesEnabled(false);
    m_restoring = true;
    m_queue->restore();
    m_restoring = false;
    m_list->setUpdatesEnabled(true);
    m_queue->startTimers();
    refreshButtons();
    refreshStatus();
}

// One message at most: an unreadable file outranks a damaged one, and that outranks skipped tasks.
// With none of them nothing is shown.
void CSendoDialog::tellRestored(int, int skipped, bool damaged, bool unreadable)
{
    QString text;
    if (unreadable)
        text = sendo::texts::kTaskFileUnreadable;
    else if (damaged)
        text = sendo::texts::kTaskFileDamaged;
    else if (skipped > 0)
        text = sendo::texts::kRestoreSkippedFormat.arg(skipped);
    if (text.isEmpty())
        return;
    // Waits for the event loop, so a restore inside the constructor is not held up by a message
    // box; if the dialog is destroyed first, the call is dropped.
    QTimer::singleShot(0, this, [text] { suite::showMessage(sendo::texts::kHintCaption, text, suite::PromptIcon::Warning); });
}

CSendoDialog::~CSendoDialog()
{
    // Transfers end before their notices' window goes.
    m_queue->stopTimers();
    // clear() must not reach the handlers any more, which would touch rows and labels of a dialog
    // being destroyed. The queue is a child object and would otherwise outlive this destructor's
    // body.
    m_queue->blockSignals(true);
    m_queue->clear();
}

QPushButton *CSendoDialog::button(const char *name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    // In a QDialog a push button is auto-default unless told otherwise, so Enter could press it
    // without this.
    b->setAutoDefault(false);
    return b;
}

QLabel *CSendoDialog::statusText(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    // Paths and names are shown as they are; with automatic detection, text that looks like HTML
    // would be rendered.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

void CSendoDialog::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    auto *listCaption = new QLabel(QStringLiteral("上传任务列表:"));
    layout->addWidget(listCaption);
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("lstTasks"));
    listCaption->setBuddy(m_list);
    m_list->setAccessibleName(QStringLiteral("上传任务列表"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("状态"), QStringLiteral("进度"), QStringLiteral("课件名称"),
                             QStringLiteral("地址"), QStringLiteral("远程路径")});
    const int widths[] = {40, 120, 240, 120, 320};
    for (int i = 0; i < 5; ++i)
        m_list->setColumnWidth(i, widths[i]);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegateForColumn(ColProgress, new sendo::ProgressDelegate(m_list));
    m_list->setAlternatingRowColors(false);
    m_list->setUniformRowHeights(true);
    layout->addWidget(m_list, 1);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        refreshButtons();
        refreshStatus();
        // The delegate colours the topmost selected row, and that can change for a row whose own
        // selection did not: with rows 2 and 4 selected, dropping 2 makes 4 the topmost. Hence the
        // whole repaint.
        m_list->viewport()->update();
    });

    auto *group = new QGroupBox(QStringLiteral("上传任务状态"));
    auto *grid = new QGridLayout(group);
    m_txtRemotePath = statusText("txtRemotePath");
    m_txtRemainTime = statusText("txtRemainTime");
    m_txtRate = statusText("txtRate");
    m_txtLocalFile = statusText("txtLocalFile");
    m_txtStatistics = statusText("txtStatistics");
    // Each value says what it is also to a reader that meets it alone.
    const struct {
        // column is the caption's; its value goes one to the right. The statistics value spans 3
        // columns, 1 to 3, so it runs to the right edge of the grid.
        const char *caption;
        QLabel *value;
        int row, column, span;
    } fields[] = {
        {"远程路径：", m_txtRemotePath, 0, 0, 1}, {"剩余时间：", m_txtRemainTime, 0, 2, 1},
        {"本地文件：", m_txtLocalFile, 1, 0, 1},  {"传输速率：", m_txtRate, 1, 2, 1},
        {"统计信息：", m_txtStatistics, 2, 0, 3},
    };
    for (const auto &f : fields) {
        const QString caption = QString::fromUtf8(f.caption);
        grid->addWidget(new QLabel(caption), f.row, f.column);
        grid->addWidget(f.value, f.row, f.column + 1, 1, f.span);
        f.value->setAccessibleDescription(caption.chopped(1));
    }
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    m_btnUp = button("btnUp", QStringLiteral("向上"));
    m_btnDown = button("btnDown", QStringLiteral("向下"));
    m_btnStart = button("btnStart", QStringLiteral("开始"));
    m_btnPause = button("btnPause", QStringLiteral("暂停"));
    m_btnDelete = button("btnDelete", QStringLiteral("删除"));
    auto *test = button("btnTest", QStringLiteral("测试"));
    test->hide();
    m_btnOptions = button("btnOptions", QStringLiteral("选项"));
    m_btnExit = button("btnExit", QStringLiteral("退出"));
    for (QPushButton *b : {m_btnUp, m_btnDown, m_btnStart, m_btnPause, m_btnDelete, test})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_btnOptions);
    buttons->addWidget(m_btnExit);
    layout->addLayout(buttons);
    resize(900, 520);

    connect(m_btnStart, &QPushButton::clicked, this, &CSendoDialog::onStart);
    connect(m_btnPause, &QPushButton::clicked, this, &CSendoDialog::onPause);
    connect(m_btnDelete, &QPushButton::clicked, this, &CSendoDialog::onDelete);
    connect(m_btnOptions, &QPushButton::clicked, this, &CSendoDialog::onOptions);
    connect(m_btnExit, &QPushButton::clicked, this, &CSendoDialog::exitProgram);
}

void CSendoDialog::buildTray()
{
    // Not shown yet: hideToTray() shows it and restoreFromTray() hides it again.
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(sendo::texts::kTrayTip);
    // setContextMenu() takes no ownership, so the menu belongs to the dialog.
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TRAY"));
    QAction *open = m_trayMenu->addAction(QStringLiteral("打开"));
    open->setObjectName(QStringLiteral("actOpen"));
    QAction *options = m_trayMenu->addAction(QStringLiteral("设置"));
    options->setObjectName(QStringLiteral("actOptions"));
    QAction *quit = m_trayMenu->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("actExit"));
    m_tray->setContextMenu(m_trayMenu);
    connect(open, &QAction::triggered, this, &CSendoDialog::restoreFromTray);
    connect(options, &QAction::triggered, this, &CSendoDialog::onOptions);
    connect(quit, &QAction::triggered, this, &CSendoDialog::exitProgram);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
}

void CSendoDialog::hideToTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
        m_trayShown = true;
        hide();
    } else {
        // Without a notification area a hidden window could not be reached
        // again: it goes to the task bar instead.
        m_minimisedAway = true;
        showMinimized();
    }
}

void CSendoDialog::restoreFromTray()
{
    if (m_trayShown) {
        m_tray->hide();
        m_trayShown = false;
    }
    if (m_minimisedAway && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A Wayland client cannot take its own window out of the minimised
        // state (nor learns that it is minimised), and the compositor keeps
        // the windows stacked on a minimised one, the course dialog among
        // them, out of sight. A new surface for the window is mapped like
        // any new window.
        hide();
        // Clears just the minimised bit and keeps the other state bits, such as maximised.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    } else if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    m_minimisedAway = false;
    raise();
    activateWindow();
}

void CSendoDialog::closeEvent(QCloseEvent *event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    event->ignore();
    hideToTray();
}

void CSendoDialog::reject()
{
    // The base version would end the dialog with the queue neither saved nor cleared, so it runs
    // only on the way out.
    if (m_exiting) {
        QDialog::reject();
        return;
    }
    hideToTray();  // Escape
}

// An active window is on screen, so restoreFromTray() need not make a new surface for it later.
void CSendoDialog::changeEvent(QEvent *event)
{
    // Taken back from the task bar by the learner.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_minimisedAway = false;
    QDialog::changeEvent(event);
}

// Returns true when the exit goes ahead or is already under way, false when the question is not
// answered with OK.
bool CSendoDialog::exitProgram()
{
    if (m_exiting)
        return true;
    if (suite::askQuestion(sendo::texts::kHintCaption, sendo::texts::kExitQuestion, suite::PromptButtons::OkCancel,
                           suite::PromptIcon::Question)
        != suite::PromptAnswer::Ok)
        return false;
    // Set before done() and close(), since closeEvent() would otherwise ignore the close and hide
    // the window to the tray.
    m_exiting = true;
    // Must come before clear(), so that the tasks are still there to be written.
    m_queue->save();
    m_queue->clear();
    // Changes from the options dialog have lived only in the queue until here.
    m_queue->settings().save();
    m_queue->stopTimers();
    if (m_trayShown) {
        m_tray->hide();
        m_trayShown = false;
    }
    done(QDialog::Accepted);
    close();
    return true;
}

QTreeWidgetItem *CSendoDialog::rowOf(int taskId) const
{
    // Rows are found by the id kept in the state column's user data, not by their position.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(ColState, Qt::UserRole).toInt() == taskId)
            return m_list->topLevelItem(i);
    return nullptr;
}

sendo::TransferTask *CSendoDialog::selectedTask() const
{
    QTreeWidgetItem *first = nullptr;
    int firstIndex = -1;
    // selectedItems() need not come in row order, so the lowest index is searched. The result is
    // the same row the delegate colours.
    for (QTreeWidgetItem *item : m_list->selectedItems()) {
        const int i = m_list->indexOfTopLevelItem(item);
        if (firstIndex < 0 || i < firstIndex) {
            firstIndex = i;
            first = item;
        }
    }
    return first ? m_queue->task(first->data(ColState, Qt::UserRole).toInt()) : nullptr;
}

void CSendoDialog::addRow(int taskId)
{
    const sendo::TransferTask *t = m_queue->task(taskId);
    if (!t)
        return;
    auto *row = new QTreeWidgetItem;
    row->setText(ColState, sendo::texts::kStateQueued);
    // Must precede refreshRow(), which looks the task up by this id.
    row->setData(ColState, Qt::UserRole, taskId);
    // Name, server and path are written just here; refreshRow() updates state and progress alone.
    row->setText(ColCourse, t->courseName);
    row->setText(ColServer, QStringLiteral("%1:%2").arg(t->serverText).arg(t->serverPort));
    row->setText(ColRemotePath, t->remotePath);
    row->setText(ColProgress, QStringLiteral("%1%").arg(t->percent));
    m_list->addTopLevelItem(row);
    refreshRow(row);
}

void CSendoDialog::refreshRow(QTreeWidgetItem *row)
{
    const sendo::TransferTask *t = m_queue->task(row->data(ColState, Qt::UserRole).toInt());
    if (!t)
        return;
    const QString state = sendo::stateText(t->state);
    // Set only on a difference, because each step of the queue runs this over the whole list.
    if (row->text(ColState) != state)
        row->setText(ColState, state);
    // ProgressDelegate paints from the roles below and not from this text.
    const QString percent = QStringLiteral("%1%").arg(t->percent);
    if (row->text(ColProgress) != percent)
        row->setText(ColProgress, percent);
    row->setData(ColProgress, sendo::kPercentRole, int(t->percent));
    row->setData(ColProgress, sendo::kTenthsRole, int(t->tenths));
    row->setData(ColProgress, sendo::kFullRole, t->state == sendo::kStateComplete && t->totalSize == 0);
}

void CSendoDialog::refreshRows()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        refreshRow(m_list->topLevelItem(i));
}

void CSendoDialog::refreshButtons()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    // m_actionBusy holds while the delete question is open; onDelete() clears it before its last
    // refresh.
    if (selected.isEmpty() || m_actionBusy) {
        for (QPushButton *b : {m_btnUp, m_btnDown, m_btnStart, m_btnPause, m_btnDelete})
            b->setEnabled(false);
        return;
    }
    const sendo::TransferTask *t = selectedTask();
    const auto &tasks = m_queue->tasks();
    // Compared with the queue's order: the first task cannot go up, the last cannot go down.
    m_btnUp->setEnabled(t && !tasks.empty() && tasks.front()->id != t->id);
    m_btnDown->setEnabled(t && !tasks.empty() && tasks.back()->id != t->id);
    if (!t) {
        m_btnStart->setEnabled(false);
        m_btnPause->setEnabled(false);
        m_btnDelete->setEnabled(false);
        return;
    }
    const int s = t->state;
    // A queued task offers neither start nor pause; start is for paused and failed ones, pause for
    // a running one. Delete is open in each of these states.
    if (s == sendo::kStateQueued || s == sendo::kStateComplete) {
        m_btnStart->setEnabled(false);
        m_btnPause->setEnabled(false);
        m_btnDelete->setEnabled(true);
    } else if (s == sendo::kStateUploading) {
        m_btnStart->setEnabled(false);
        m_btnPause->setEnabled(true);
        m_btnDelete->setEnabled(true);
    } else if (s == sendo::kStatePaused || sendo::isErrorState(s)) {
        m_btnStart->setEnabled(true);
        m_btnPause->setEnabled(false);
        m_btnDelete->setEnabled(true);
    }
}

void CSendoDialog::refreshStatus()
{
    // The clock is given in units of 100 ns: one second is 10,000,000. A null task is passed on
    // when nothing is selected.
    const sendo::StatusTexts s = m_status.update(selectedTask(), m_clock.nsecsElapsed() / 100);
    m_txtRemotePath->setText(s.remotePath);
    m_txtRemainTime->setText(s.remainingTime);
    m_txtRate->setText(s.rate);
    m_txtLocalFile->setText(s.localPath);
    m_txtStatistics->setText(s.statistics);
}

void CSendoDialog::onStart() { actOnSelected(&sendo::TaskQueue::start); }

void CSendoDialog::onPause() { actOnSelected(&sendo::TaskQueue::pause); }

// Start and pause share this path and act on the topmost selected task alone, while onDelete()
// takes the whole selection. The action's result is not looked at; the rows and buttons are
// refreshed from the state the task then has.
void CSendoDialog::actOnSelected(bool (sendo::TaskQueue::*action)(int))
{
    if (m_actionBusy)
        return;
    if (sendo::TransferTask *t = selectedTask())
        (m_queue->*action)(t->id);
    refreshRows();
    refreshButtons();
}

void CSendoDialog::onDelete()
{
    if (m_actionBusy || m_list->selectedItems().isEmpty())
        return;
    // The buttons stay off while the question is open, so a second click
    // cannot ask (and delete) again.
    m_actionBusy = true;
    refreshButtons();
    const bool yes = suite::askQuestion(sendo::texts::kHintCaption, sendo::texts::kDeleteQuestion,
                                        suite::PromptButtons::OkCancel, suite::PromptIcon::Question)
                     == suite::PromptAnswer::Ok;
    m_actionBusy = false;
    if (yes) {
        // The selection is read after the question, so rows that went while it was open are not in
        // it. The ids are collected first because discard() may lead to taskRemoved, whose handler
        // deletes rows and would break a walk over the items.
        QList<int> ids;
        for (QTreeWidgetItem *item : m_list->selectedItems())
            ids << item->data(ColState, Qt::UserRole).toInt();
        for (int id : ids)
            m_queue->discard(id);
        // Written at once, so deleted tasks do not come back at the next start.
        m_queue->save();
    }
    refreshButtons();
    refreshStatus();
}

void CSendoDialog::onOptions()
{
    // exec() runs its own event loop, so the tray menu can lead here again while a dialog is open;
    // being a child of this window, it is found.
    if (findChild<CSendoOptionDialog *>())
        return;  // one options dialog at a time
    CSendoOptionDialog dialog(m_queue->settings(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_queue->setSettings(dialog.settings());  // written to the store at exit
}
