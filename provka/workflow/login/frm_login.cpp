/*
 * Paints and runs the frameless login window, from typing the ID number and password to the choice
 * of an exam. The login button collects the form, has it checked, submits it and acts on the step
 * returned: stay, close, or open the exam list. The server label is more than display: its text
 * goes into the form, and the settings dialog, the login and the exam list can all change it
 * through showServerHost(). The window is accepted when the login says to close it or when an exam
 * is marked as selected after the list closes.
 */
#include "provka/workflow/login/frm_login.h"

#include "common/prompt.h"
#include "provka/workflow/login/frm_kslb.h"
#include "provka/workflow/login/frm_setfwqdz.h"
#include "provka/workflow/login/logic/login_flow.h"
#include "provka/workflow/login/logic/login_texts.h"
#include "provka/workflow/login/logic/server_address.h"
#include "provka/workflow/form_widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

namespace provka::login {
namespace {

// The password edit shows "*" for every character.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The hint's value is the character code that an edit in Password echo mode draws; other
        // hints go to the base style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QPixmap closeGlyph()
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.2));
    p.drawLine(QPointF(6, 6), QPointF(16, 16));
    p.drawLine(QPointF(16, 6), QPointF(6, 16));
    return pm;
}

// Left edge of the controls and of the captions painted before them.
constexpr int kCaptionX = 96;
constexpr int kFieldX = 180;
constexpr int kFieldW = 200;
// Tops of the rows, shared by the controls and the painted captions, so moving a row here moves
// both.
constexpr int kRowServer = 96;
constexpr int kRowNature = 132;
constexpr int kRowUser = 168;
constexpr int kRowPass = 206;

}  // namespace

TFrm_Login::TFrm_Login(ExamSession &session, QWidget *parent)
    : GuardedDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_session(session)
{
    setObjectName(QStringLiteral("TFrm_Login"));
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(506, 313);
    // Exams left in the session by an earlier login must not turn up in this one's list.
    m_session.state().examListItems.clear();

    lbl_fwqdz = placedWidget<QLabel>(this, "lbl_fwqdz", {kFieldX, kRowServer, kFieldW, 24});
    lbl_fwqdz->setStyleSheet(QStringLiteral("color: #0b3d6e;"));

    btn_setdz = placedWidget<QPushButton>(this, "btn_setdz", {kFieldX + kFieldW + 8, kRowServer - 1, 56, 26},
                                          QStringLiteral("设置"));
    btn_setdz->setAutoDefault(false);

    rb_zs = placedWidget<QRadioButton>(this, "rb_zs", {kFieldX, kRowNature, 70, 24}, QStringLiteral("正式"));
    rb_mn = placedWidget<QRadioButton>(this, "rb_mn", {kFieldX + 80, kRowNature, 70, 24}, QStringLiteral("模拟"));

    Edit_UserName = placedWidget<QLineEdit>(this, "Edit_UserName", {kFieldX, kRowUser, kFieldW, 26});

    Edit_Pass = placedWidget<QLineEdit>(this, "Edit_Pass", {kFieldX, kRowPass, kFieldW, 26});
    // Owned by the window and made after the edit, so it outlives the edit.
    auto *starStyle = new StarPasswordStyle;
    starStyle->setParent(this);
    // setStyle() does not take ownership, which is why the style needs the parent set above.
    Edit_Pass->setStyle(starStyle);
    Edit_Pass->setEchoMode(QLineEdit::Password);

    Btn_Login1 = placedWidget<QPushButton>(this, "Btn_Login1", {kFieldX - 10, 254, 100, 32}, QStringLiteral("登 录"));
    Btn_Login1->setDefault(true);

    btn2 = placedWidget<QPushButton>(this, "btn2", {kFieldX + 120, 254, 100, 32}, QStringLiteral("退 出"));
    btn2->setAutoDefault(false);

    // Relies on the fixed size set above: 506 - 30 puts the cross at x 476 to 498, 8 pixels short
    // of the right edge.
    img3 = placedWidget<QLabel>(this, "img3", {width() - 30, 6, 22, 22});
    img3->setPixmap(closeGlyph());
    img3->setToolTip(QStringLiteral("退出"));
    img3->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter() picks up the mouse release instead.
    img3->installEventFilter(this);

    connect(Btn_Login1, &QPushButton::clicked, this, [this] { guarded([this] { Btn_Login1Click(); }); });
    connect(btn_setdz, &QPushButton::clicked, this, [this] { guarded([this] { btn_setdzClick(); }); });
    connect(btn2, &QPushButton::clicked, this, [this] { guarded([this] { quit(); }); });
}

bool TFrm_Login::formalChosen() const { return rb_zs->isChecked(); }
QString TFrm_Login::idNumber() const { return Edit_UserName->text(); }
QString TFrm_Login::password() const { return Edit_Pass->text(); }
void TFrm_Login::showServerHost(const QString &host) { lbl_fwqdz->setText(host); }

void TFrm_Login::onShown()
{
    // Showing the window puts the choice back to the formal exam, whatever was picked before.
    rb_zs->setChecked(true);
    rb_mn->setChecked(false);
    lbl_fwqdz->setText(serverLabelText());
}

void TFrm_Login::paintEvent(QPaintEvent *)
{
    // The window has no frame: its whole face is painted here.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, height());
    body.setColorAt(0.0, QColor(0xf4, 0xf8, 0xfc));
    body.setColorAt(1.0, QColor(0xdc, 0xe8, 0xf4));
    p.fillRect(rect(), body);

    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0.0, QColor(0x0b, 0x3d, 0x6e));
    band.setColorAt(1.0, QColor(0x1d, 0x6f, 0xb8));
    p.fillRect(QRect(0, 0, width(), 72), band);

    QFont title = font();
    title.setPointSize(18);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, width(), 72), Qt::AlignCenter, windowTitle());

    QFont caption = font();
    caption.setPointSize(10);
    p.setFont(caption);
    p.setPen(QColor(0x33, 0x33, 0x33));
    // The caption box runs from x 86 to 170 (96 - 10, 84 wide) and its text is right-aligned, so
    // captions end 10 pixels before the fields at 180.
    const auto row = [&](int y, const QString &text) {
        p.drawText(QRect(kCaptionX - 10, y, kFieldX - kCaptionX, 26), Qt::AlignRight | Qt::AlignVCenter, text);
    };
    // The box is 26 high but the controls of these two rows are 24: starting at 95 instead of 96
    // puts both centres at 108.
    row(kRowServer - 1, QStringLiteral("服务器："));
    row(kRowNature - 1, QStringLiteral("考试性质："));
    row(kRowUser, QStringLiteral("身份证号："));
    row(kRowPass, QStringLiteral("密码："));

    p.setPen(QColor(0x9a, 0xb4, 0xcf));
    // drawRect() draws one pixel beyond the given width and height; unadjusted, the right and
    // bottom lines would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFrm_Login::keyPressEvent(QKeyEvent *event)
{
    // The window has no close box; Escape does not close it either.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would otherwise reject the dialog on Escape.
        event->accept();
        return;
    }
    GuardedDialog::keyPressEvent(event);
}

bool TFrm_Login::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == img3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        guarded([this] { quit(); });
        return true;
    }
    return GuardedDialog::eventFilter(watched, event);
}

void TFrm_Login::quit() { exitProgram(); }

void TFrm_Login::Btn_Login1Click()
{
    // Disabled for the whole attempt, so a second click cannot submit twice. Each path that leaves
    // the window open must enable it again; for the exam list, showExamList() does so.
    Btn_Login1->setEnabled(false);
    const LoginForm form{lbl_fwqdz->text(), rb_zs->isChecked(), rb_mn->isChecked(), Edit_UserName->text(),
                         Edit_Pass->text()};
    if (const auto failure = checkLoginForm(form)) {
        suite::showMessage(kPromptCaption, failure->message);
        Btn_Login1->setEnabled(true);
        if (failure->focus == LoginField::UserName)
            Edit_UserName->setFocus();
        else if (failure->focus == LoginField::Password)
            Edit_Pass->setFocus();
        return;
    }
    switch (submitLogin(m_session, form, [this](const QString &host) { showServerHost(host); })) {
    case LoginStep::StayInWindow:
        Btn_Login1->setEnabled(true);
        break;
    case LoginStep::CloseWindow:
        accept();
        break;
    case LoginStep::ShowExamList:
        showExamList();
        break;
    }
}

void TFrm_Login::showExamList()
{
    ExamListContext context{rb_zs->isChecked(), Edit_UserName->text(), Edit_Pass->text(),
                            [this](const QString &host) { showServerHost(host); }};
    TFrm_kslb list(m_session, std::move(context), this);
    execChild(list);
    // The session flag decides, not the list's dialog result. The list clears it when it fills, so
    // leaving without a chosen exam brings the learner back to a usable login button.
    if (m_session.state().examSelected)
        accept();
    else
        Btn_Login1->setEnabled(true);
}

void TFrm_Login::btn_setdzClick()
{
    // A host passed to the callback lands in the server label, from which the next login attempt
    // takes its server.
    TFrm_setfwqdz dialog([this](const QString &host) { showServerHost(host); }, this);
    execChild(dialog);
}

}  // namespace provka::login
