/*
 * Shows the HTML it is given in a browser view inside a top-most dialog, which closing only hides,
 * so the loaded page is still there when the dialog is shown again.
 */
#include "provka/workflow/exam/rate_window.h"

#include "provka/paper/views/html_loading.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace provka {

TFrm_hlb::TFrm_hlb(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_web(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("Frm_hlb"));
    resize(859, 357);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_web);
}

void TFrm_hlb::setContent(const QString &caption, const QString &html)
{
    setWindowTitle(caption);
    WBLoadHTML(m_web, html);
}

void TFrm_hlb::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps Qt from closing the dialog itself.
    event->ignore();
    hide();
}

}  // namespace provka
