// The launch of an upload: the address handed to the window, the course
// service's task, the course dialog, the checks, the task and its report.
#include "sendo/gui/sendo_dialog.h"

#include "common/prompt.h"
#include "sendo/core/course_service.h"
#include "sendo/core/csf_prober.h"
#include "sendo/core/media_probe.h"
#include "sendo/core/remote_path.h"
#include "sendo/core/sendo_texts.h"
#include "sendo/gui/sendo_task_dialog.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

namespace {

// Shared by the error exits of the launch below, so they carry the same caption and icon.
void launchError(const QString &text)
{
    suite::showMessage(sendo::texts::kErrorCaption, text, suite::PromptIcon::Error);
}

}  // namespace

// The nested event loop keeps the window alive while the work runs, so other handlers of this
// object can run before this returns. Callers may capture locals by reference, because the call
// ends after the worker has finished.
void CSendoDialog::runAside(const std::function<void()> &work)
{
    QThread *worker = QThread::create(work);
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // A worker that is already done needs no loop. If it ends between this test and exec(), its
    // quit is queued to this thread and still ends the loop.
    if (!worker->isFinished())
        loop.exec();
    // The thread must have ended before its object is deleted, since Qt aborts on destroying a
    // running QThread.
    worker->wait();
    delete worker;
}

void CSendoDialog::handleLaunch(const QString &launchText)
{
    // Comes before the busy test, so a second launch still brings the window up even though its
    // address is dropped.
    restoreFromTray();
    if (m_launchBusy || m_exiting)
        return;  // one launch at a time
    // Guards against re-entry: runLaunch pumps events in its worker waits and in the dialog, and
    // another launch may arrive there.
    m_launchBusy = true;
    runLaunch(launchText);
    m_launchBusy = false;
}

void CSendoDialog::runLaunch(const QString &launchText)
{
    sendo::LaunchParams launch;
    const sendo::LaunchCheck check = sendo::readLaunch(launchText, &launch);
    if (check != sendo::LaunchCheck::Ok) {
        launchError(sendo::launchCheckMessage(check));
        return;
    }

    // The service is asked on a worker thread: the window and the running
    // transfers go on meanwhile.
    sendo::CourseTaskRecord course;
    bool found = false;
    runAside([&] { found = sendo::course_service::queryTask(launch, &course).ok; });
    if (m_exiting)
        return;  // the program ended meanwhile
    if (!found) {
        launchError(sendo::texts::kQueryFailed);
        return;
    }

    CSendoTaskDialog dialog(course.courseName, launch.format, this);
    if (dialog.exec() != QDialog::Accepted || m_exiting)
        return;
    // The mode decides which of the dialog's values count; a path left over from the other mode is
    // ignored.
    const bool web = dialog.mode() == CSendoTaskDialog::WebCourseware;
    if (web ? dialog.folder().isEmpty() : dialog.filePath().isEmpty())
        return;  // nothing was chosen

    const sendo::CsfProber csf = sendo::componentCsfProber(m_library);
    // Web courseware skips the duration limit, which is checked for a single file alone.
    if (!web) {
        const sendo::DurationCheck duration = sendo::checkDuration(dialog.filePath(), launch.maxDuration, csf);
        if (duration != sendo::DurationCheck::Accepted) {
            launchError(sendo::durationCheckMessage(duration, launch.maxDuration));
            return;
        }
    }

    if (course.pathTemplate.isEmpty()) {
        launchError(sendo::texts::kBadPathTemplate);
        return;
    }
    const QString remotePath = sendo::buildRemotePath(course, web ? QString() : dialog.fileName());
    const QString remoteIndexFile = remotePath + QStringLiteral("index.xml");
    const QString remoteIndexFolder = remotePath + QStringLiteral("index_files");
    // For courseware the longer of the two names is measured: "index_files" has 11 characters and
    // "index.xml" 9, so a folder path that fits means the index file fits too.
    if ((web ? remoteIndexFolder : remotePath).size() > sendo::kRemotePathMax) {
        launchError(sendo::texts::kBadPathTemplate);
        return;
    }

    int taskId = -1;
    QString why;
    const int added = web ? m_queue->addCoursewareTask(course, dialog.entryPageRelative(), dialog.folder(),
                                                       remoteIndexFile, remoteIndexFolder, &taskId, &why)
                          : m_queue->addFileTask(course, dialog.filePath(), remotePath, &taskId, &why);
    if (added == sendo::kTaskPathBusy) {
        launchError(sendo::texts::kSameRemotePathBusy);
        return;
    }
    // The pointer is used just to fill the report, before the worker waits below let events run
    // that could change the queue.
    const sendo::TransferTask *task = m_queue->task(taskId);
    if (added < 0 || !task) {
        launchError(sendo::texts::kAddTaskFailed);
        return;
    }
    refreshButtons();

    sendo::ResourceReport report;
    report.nid = course.nid;
    report.version = course.version;
    if (web) {
        // Courseware size is the sum of the entries carrying the courseware flag; entries with
        // other flags are left out.
        for (const sendo::FileEntry &e : task->entries)
            if (e.flags == sendo::kFlagsCoursewareFile)
                report.fileSize += e.size;
        report.path = QStringLiteral("index.xml");
        report.ext = QStringLiteral("xml");
    } else {
        report.fileSize = task->entries.empty() ? 0 : task->entries.front().size;
        report.path = dialog.fileName();
        report.ext = sendo::fileExtension(dialog.filePath());
        // The task is already queued here, so a name such as "README" is still uploaded, just
        // without a report.
        if (!report.path.contains(QLatin1Char('.')))
            return;  // no extension: nothing to report
        report.measures = sendo::measureForReport(dialog.filePath(), csf);
    }
    // At most two attempts, the second made when the first fails. A failed report leaves the
    // queued task in place, and the message is withheld once the program is exiting.
    bool reported = false;
    for (int attempt = 0; attempt < 2 && !reported; ++attempt)
        runAside([&] { reported = sendo::course_service::reportResource(course, report).ok; });
    if (!reported && !m_exiting)
        launchError(sendo::texts::kReportFailed);
}
