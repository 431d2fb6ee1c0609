#include "provka/workflow/exam/exam_clipboard.h"

#include "provka/core/exam_log.h"

#include <QClipboard>
#include <QGuiApplication>

namespace provka {

void clearClipboards(const char *moment)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Whoever owns them (another program, or the exam's own answer boxes)
    // loses them: the selections are left with no owner.
    clipboard->clear(QClipboard::Clipboard);
    const bool selection = clipboard->supportsSelection();
    if (selection)
        clipboard->clear(QClipboard::Selection);
    qCInfo(lcExam).noquote() << QStringLiteral("%1 cleared: %2")
                                    .arg(selection ? QStringLiteral("the clipboard and the primary selection are")
                                                   : QStringLiteral("the clipboard is"),
                                         QString::fromUtf8(moment));
}

}  // namespace provka
