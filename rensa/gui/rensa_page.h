#pragma once
// One page of the wizard. The wizard initialises a page the first time it
// becomes active, then tells it each time it becomes active.
#include <QLabel>
#include <QWidget>

class CRensaWizard;

class CRensaPage : public QWidget
{
public:
    static constexpr int kPageWidth = 380;
    static constexpr int kPageHeight = 250;

    // `noticeType`: the event type of the notices this page's downloader
    // posts to it (0: none); they go to onNotify.
    CRensaPage(CRensaWizard *wizard, int dialogId, int noticeType = 0);
    int dialogId() const { return m_dialogId; }

    virtual void onInitDialog() {}
    virtual void onSetActive() {}
    // Finish on this page; true lets the wizard close.
    virtual bool onWizardFinish() { return true; }

protected:
    bool event(QEvent *event) override;
    // A downloader's notice: its code and value.
    virtual void onNotify(int /*code*/, qint64 /*value*/) {}
    CRensaWizard *wizard() const { return m_wizard; }
    // A label named "ctl<id>" (id < 0: unnamed).
    QLabel *addLabel(const QString &text, int id = -1, bool wrap = true);
    // A label in the pages' heading font (bold, 3 points larger).
    QLabel *addTitle(const QString &text, int id = -1);
    // A caption as a control's name: without its closing colon.
    static QString accessibleCaption(const QString &caption);

private:
    CRensaWizard *m_wizard;
    int m_dialogId;
    int m_noticeType;
};
