/*
 * Shows one HTML string in a web view that fills the dialog. The caller must set `htmlcode` before
 * showing it, since the show event is what centres the dialog and loads the string.
 */
#include "provka/paper/views/picture_viewer.h"

#include "provka/paper/views/html_loading.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace provka {

Tfrm1::Tfrm1(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      m_web(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("frm1"));
    setWindowTitle(QStringLiteral("查看图片"));
    m_web->setObjectName(QStringLiteral("wb1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_web);
    resize(551, 439);
}

void Tfrm1::showEvent(QShowEvent *event)
{
    // Centred on the main window (the owner's top-level window).
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
        // Both frameGeometry and move use screen coordinates for a window. A main window centred
        // at (960, 540) puts a 551 x 439 dialog at (685, 321), as the halves round down to 275 and
        // 219.
        const QPoint centre = main->frameGeometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    QDialog::showEvent(event);
    WBLoadHTML(m_web, htmlcode);
}

}  // namespace provka
