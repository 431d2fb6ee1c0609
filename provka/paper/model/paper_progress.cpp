/*
 * Passes the step to the receiver before the event pass, so pending repaints can already use the
 * new value.
 */
#include "provka/paper/model/paper_progress.h"

#include <QCoreApplication>

namespace provka {

void ReportProgress(PaperProgress *progress, double percent)
{
    if (progress)
        progress->advance(percent);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

}  // namespace provka
