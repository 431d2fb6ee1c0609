#pragma once
// The uploader's main window "资源上传工具": the task list, the status
// panel, the task buttons, the options, the notification-area icon and the
// launch of an upload.
#include "sendo/core/course_task.h"
#include "sendo/core/launch.h"
#include "sendo/core/sendo_settings.h"
#include "sendo/core/status_panel.h"
#include "sendo/core/task_queue.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;
class QTreeWidgetItem;

namespace qrres {
class ComponentLibrary;
}

class CSendoDialog : public QDialog
{
    Q_OBJECT
public:
    // Columns of the task list.
    enum Column { ColState = 0, ColProgress, ColCourse, ColServer, ColRemotePath };

    // `library` (may be null or unloaded: no transfers then) must outlive
    // the window.
    explicit CSendoDialog(qrres::ComponentLibrary *library, QWidget *parent = nullptr);
    ~CSendoDialog() override;

    sendo::TaskQueue &queue() { return *m_queue; }
    const sendo::SendoSettings &settings() const { return m_queue->settings(); }
    QTreeWidget *taskList() const { return m_list; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QMenu *trayMenu() const { return m_trayMenu; }
    bool trayShown() const { return m_trayShown; }
    bool launchInProgress() const { return m_launchBusy; }

    // A launch address handed to this window (message 1126): shows the
    // window and runs the launch unless one is under way.
    void handleLaunch(const QString &launchText);

    // Close box / Escape: into the notification area (or minimised where
    // the desktop has none).
    void hideToTray();
    void restoreFromTray();
    // "退出": asks, then saves, stops every transfer, writes the options and
    // closes. False when the author cancelled.
    bool exitProgram();

    void refreshRows();
    void refreshButtons();
    void refreshStatus();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    void buildTray();
    QPushButton *button(const char *name, const QString &text);
    QLabel *statusText(const char *name);
    QTreeWidgetItem *rowOf(int taskId) const;
    sendo::TransferTask *selectedTask() const;
    void addRow(int taskId);
    void refreshRow(QTreeWidgetItem *row);
    void runLaunch(const QString &launchText);
    void onStart();
    void onPause();
    // Starts or pauses the selected task, unless a question is open.
    void actOnSelected(bool (sendo::TaskQueue::*action)(int));
    void onDelete();
    void onOptions();
    // Tells the author what of the last run's tasks could not be taken back.
    void tellRestored(int restored, int skipped, bool damaged, bool unreadable);
    // Runs `work` on a worker thread while this thread's events go on.
    void runAside(const std::function<void()> &work);

    qrres::ComponentLibrary *m_library;
    sendo::TaskQueue *m_queue;
    QTreeWidget *m_list;
    QLabel *m_txtRemotePath, *m_txtRemainTime, *m_txtRate, *m_txtLocalFile, *m_txtStatistics;
    QPushButton *m_btnUp, *m_btnDown, *m_btnStart, *m_btnPause, *m_btnDelete, *m_btnOptions, *m_btnExit;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    bool m_trayShown = false;
    bool m_minimisedAway = false;  // minimised by hideToTray, not yet back
    bool m_launchBusy = false;
    bool m_exiting = false;
    bool m_actionBusy = false;
    bool m_restoring = false;  // the last run's tasks are being taken back
    sendo::StatusPanel m_status;
    QElapsedTimer m_clock;
};
