/*
 * Runs the wizard as one fixed-size dialog with four pages in the same place, one shown at a time.
 * The first showEvent opens the start page; setActivePage initialises a page when it is first
 * reached, and pages call it themselves to move on. They choose the buttons through
 * setWizardButtons or setFinishText, which both end in updateDefaultButton. While setInstalling is
 * in force, Cancel, Escape and closing the window are held back.
 */
#include "rensa/gui/rensa_wizard.h"

#include "rensa/core/rensa_locations.h"
#include "rensa/gui/rensa_bitmaps.h"
#include "rensa/gui/rensa_page_complete.h"
#include "rensa/gui/rensa_page_download.h"
#include "rensa/gui/rensa_page_query.h"
#include "rensa/gui/rensa_page_start.h"
#include "rensa/gui/rensa_texts.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;

QFont dialogFont()
{
    // "宋体" at 9 points; where the font is missing the CJK fonts stand in.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    return QFont(QStringLiteral("宋体"), 9);
}

}  // namespace

CRensaWizard::CRensaWizard(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("rensaWizard"));
    setFont(dialogFont());
    const int pagesBottom = rensa::kSideBitmapShownHeight + 8;
    setFixedSize(kPageOffset + CRensaPage::kPageWidth + 12, pagesBottom + 14 + kButtonHeight + 12);

    // The order must match PageIndex, whose values index this array directly. The buttons do not
    // exist yet, so a page's constructor must not call setWizardButtons.
    m_pages = {new CRensaPageStart(this), new CRensaPageQuery(this), new CRensaPageDownload(this),
               new CRensaPageComplete(this)};
    for (CRensaPage *p : m_pages) {
        p->move(kPageOffset, 8);
        p->hide();
    }

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(6, pagesBottom + 4, width() - 12, 2);

    auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->resize(kButtonWidth, kButtonHeight);
        return b;
    };
    m_back = button(rensa::texts::kBackButton, "btnBack");
    m_next = button(rensa::texts::kNextButton, "btnNext");
    m_finish = button(rensa::texts::kFinishButton, "btnFinish");
    m_cancel = button(rensa::texts::kCancelButton, "btnCancel");
    const int y = pagesBottom + 14;
    const int right = width() - 12;
    m_cancel->move(right - kButtonWidth, y);
    m_next->move(right - 2 * kButtonWidth - 12, y);
    // Finish lies exactly over Next, which works because whichever call shows one hides the other.
    m_finish->move(m_next->pos());
    m_back->move(m_next->x() - kButtonWidth, y);
    m_finish->hide();
    m_back->setEnabled(false);
    connect(m_next, &QPushButton::clicked, this, &CRensaWizard::onNext);
    connect(m_finish, &QPushButton::clicked, this, &CRensaWizard::onFinish);
    connect(m_cancel, &QPushButton::clicked, this, &CRensaWizard::reject);
}

CRensaWizard::~CRensaWizard() = default;

// The query page reads these when it is first initialised, so they must be set before it is
// reached.
void CRensaWizard::setUpdateInfo(const QString &productId, const QString &installedVersion,
                                 const QString &manifestAddress)
{
    m_productId = productId;
    m_installedVersion = installedVersion;
    m_manifestAddress = manifestAddress;
}

void CRensaWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The show() below brings a second showEvent; m_opened is set before it, so that one stops
    // here.
    if (m_opened)
        return;
    m_opened = true;
    m_downloadFolder = rensa::createDownloadFolder();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();  // changing the flags hides the window
    setActivePage(kPageStart);
    updateDefaultButton();
}

void CRensaWizard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_active >= 0)
        p.drawPixmap(QRect(0, 0, rensa::kSideBitmapWidth, rensa::kSideBitmapShownHeight),
                     rensa::sideBitmap(m_active));
}

void CRensaWizard::setActivePage(int index)
{
    if (index < 0 || index >= int(m_pages.size()) || index == m_active)
        return;
    if (m_active >= 0)
        m_pages[size_t(m_active)]->hide();
    m_active = index;
    CRensaPage *page = m_pages[size_t(index)];
    if (!m_initialised[size_t(index)]) {
        // Marked before the call because onInitDialog may itself change the page. Example: without
        // a download folder the query page (1) moves on to page 3; back here m_active is 3, not 1,
        // and the return keeps page 1 from being shown as well.
        m_initialised[size_t(index)] = true;
        page->onInitDialog();
        if (m_active != index)
            return;  // initialisation moved on to another page
    }
    page->show();
    page->onSetActive();
    // Repaints the side bitmap, which is picked by the active page.
    update();
}

void CRensaWizard::setWizardButtons(int flags)
{
    m_back->setEnabled(flags & kBack);
    // Example: 0 shows Next greyed; kDisabledFinish (8) shows Finish greyed, since 8 & 4 is 0;
    // kFinish (4) shows it enabled.
    if (flags & (kFinish | kDisabledFinish)) {
        m_next->hide();
        m_finish->show();
        m_finish->setEnabled(flags & kFinish);
    } else {
        m_finish->hide();
        m_next->show();
        m_next->setEnabled(flags & kNext);
    }
    updateDefaultButton();
}

// Unlike setWizardButtons, this takes Back out of view, and nothing in the wizard shows it again.
void CRensaWizard::setFinishText(const QString &text)
{
    m_finish->setText(text);
    m_back->hide();
    m_next->hide();
    m_finish->show();
    m_finish->setEnabled(true);
    updateDefaultButton();
}

void CRensaWizard::updateDefaultButton()
{
    // Enter presses the step forward the page offers (Next or Finish),
    // Escape is Cancel (the dialog's reject). Both buttons are never
    // auto-default, so Enter does not press whichever has the focus.
    QPushButton *forward = nullptr;
    for (QPushButton *b : {m_next, m_finish}) {
        // isHidden looks at the button's own state, so it is right even before the dialog is on
        // screen, when isVisible would be false for both.
        const bool offered = !b->isHidden() && b->isEnabled();
        b->setDefault(offered);
        if (offered)
            forward = b;
    }
    // The focus goes to the step forward when it has nowhere useful to be:
    // on no control, on a button that went away or off, or on a wizard
    // button while the page offers a step forward. A control of the page
    // keeps it.
    if (!forward || !isVisible())
        return;
    QWidget *focus = focusWidget();
    const bool onWizardButton = focus == m_back || focus == m_next || focus == m_finish || focus == m_cancel;
    if (!focus || !focus->isVisible() || !focus->isEnabled() || onWizardButton)
        forward->setFocus(Qt::OtherFocusReason);
}

void CRensaWizard::onNext()
{
    // On other pages Next does nothing; the query page moves on by its own calls.
    if (m_active == kPageStart)
        setActivePage(kPageQuery);
}

void CRensaWizard::onFinish()
{
    // A page keeps the dialog open by returning false.
    if (m_active >= 0 && m_pages[size_t(m_active)]->onWizardFinish())
        accept();
}

void CRensaWizard::setInstalling(bool installing)
{
    m_installing = installing;
    m_cancel->setEnabled(!installing);
    // A close asked for during the installation was only recorded; it is carried out here, so the
    // caller must expect the dialog to have ended on return.
    if (!installing && m_quitRequested) {
        m_exitCode = -1;
        done(QDialog::Rejected);
    }
}

void CRensaWizard::quit()
{
    // Queued, so the dialog does not end under the caller: the query page asks for this from
    // onInitDialog, while setActivePage still has work to do.
    QMetaObject::invokeMethod(this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

void CRensaWizard::closeEvent(QCloseEvent *event)
{
    if (m_installing) {
        m_quitRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CRensaWizard::reject()
{
    // Escape arrives here even while Cancel is disabled, so the check is needed in addition to the
    // greyed button.
    if (m_installing) {
        m_quitRequested = true;
        return;
    }
    QDialog::reject();
}
