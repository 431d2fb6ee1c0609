#pragma once
// The links bar "链接：": three buttons, each a caption and an address;
// pressing one asks for its address in the active tab.
#include "tavlo/gui/shell_settings.h"

#include <QToolBar>
#include <QToolButton>

namespace tavlo::gui {

class CLinkButton : public QToolButton
{
    Q_OBJECT
public:
    CLinkButton(const LinkSpec &link, QWidget *parent = nullptr);
    const LinkSpec &link() const { return m_link; }

signals:
    void linkPressed(const QString &url);

private:
    LinkSpec m_link;
};

class CLinksBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CLinksBar(QWidget *parent = nullptr);
    void setLinks(const QList<LinkSpec> &links);
    QList<CLinkButton *> buttons() const { return m_buttons; }

signals:
    void linkActivated(const QString &url);

private:
    QList<CLinkButton *> m_buttons;
    QList<QAction *> m_actions;
};

}  // namespace tavlo::gui
