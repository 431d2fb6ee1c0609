/*
 * Runs scripts in web pages and carries out pending window deletions; RunScript returns before its
 * answer arrives, so the caller must keep the event loop turning until done is set.
 */
#include "testing/page_helpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWebEnginePage>

namespace provka::testing {

std::shared_ptr<ScriptAnswer> RunScript(QWebEnginePage *page, const QString &script)
{
    auto answer = std::make_shared<ScriptAnswer>();
    page->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    return answer;
}

void FlushDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace provka::testing
