/*
 * Shows a caption followed by one button for each LinkSpec. A click travels from CLinkButton as
 * linkPressed, with the address from its own copy of the spec, to the bar's linkActivated.
 */
#include "tavlo/gui/links_bar.h"

#include "tavlo/gui/shell_commands.h"
#include "tavlo/gui/style_icons.h"

#include <QLabel>
#include <QStyle>

namespace tavlo::gui {

CLinkButton::CLinkButton(const LinkSpec &link, QWidget *parent) : QToolButton(parent), m_link(link)
{
    setText(link.caption);
    setToolTip(link.url);
    setIcon(styleIcon(QStyle::SP_FileLinkIcon));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { emit linkPressed(m_link.url); });
}

CLinksBar::CLinksBar(QWidget *parent) : QToolBar(QString::fromUtf8(kLinksCaption), parent)
{
    setObjectName(QStringLiteral("LinksBar"));
    auto *caption = new QLabel(QString::fromUtf8(kLinksCaption), this);
    caption->setTextFormat(Qt::PlainText);
    addWidget(caption);
}

void CLinksBar::setLinks(const QList<LinkSpec> &links)
{
    for (QAction *a : m_actions) {
        removeAction(a);
        // The action made by addWidget owns its button, so deleting it deletes the button too;
        // pointers got earlier from buttons() are then dangling. The caption's action is not in
        // m_actions and stays.
        delete a;
    }
    m_actions.clear();
    m_buttons.clear();
    for (const LinkSpec &link : links) {
        auto *button = new CLinkButton(link, this);
        connect(button, &CLinkButton::linkPressed, this, &CLinksBar::linkActivated);
        m_actions << addWidget(button);
        m_buttons << button;
    }
}

}  // namespace tavlo::gui
