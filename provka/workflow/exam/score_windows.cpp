/*
 * Presents an exam score in a small modal window and covers the screen with a single button that
 * asks for that score. The covering window knows only the callback it is given; TForMain passes
 * its viewScore(), which runs the query and then opens the score window with the text. The
 * covering window takes its size and its button's position from the two geometry helpers.
 */
#include "provka/workflow/exam/score_windows.h"

#include "common/prompt.h"
#include "provka/workflow/exam/window_states.h"
#include "provka/workflow/form_widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace provka {

QRect coverGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1280, 800);
}

// The point is relative to the area's top left corner. A 220 x 60 button on 1920 x 1080 gets x =
// (1920 - 220) / 2 = 850 and y = 540 - 200 - 30 = 310.
QPoint centredAboveMiddle(const QSize &control, const QRect &area)
{
    return QPoint((area.width() - control.width()) / 2, area.height() / 2 - 200 - control.height() / 2);
}

TFrm_stuscore::TFrm_stuscore(const QString &text, QWidget *parent) : QDialog(parent), lbl_fenshu(new QLabel(text, this))
{
    setObjectName(QStringLiteral("Frm_stuscore"));
    setWindowTitle(QStringLiteral("考试分数"));
    setFixedSize(481, 175);
    lbl_fenshu->setObjectName(QStringLiteral("lbl_fenshu"));
    lbl_fenshu->setTextFormat(Qt::PlainText);
    QFont f = lbl_fenshu->font();
    f.setPointSize(12);
    lbl_fenshu->setFont(f);
    lbl_fenshu->setWordWrap(true);
    lbl_fenshu->setAlignment(Qt::AlignCenter);
    auto *close = placedWidget<QPushButton>(this, "btnClose", {(481 - 90) / 2, 120, 90, 32}, QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrm_stuscore::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    lbl_fenshu->setGeometry(10, 30, width() - 20, 70);
}

void TFrm_stuscore::showScore(const QString &text, QWidget *parent)
{
    // Logged before the unattended check, so the text is recorded even when no window opens.
    suite::logNotice(QStringLiteral("考试分数"), text);
    if (suite::unattended())
        return;
    TFrm_stuscore window(text, parent);
    window.exec();
}

TFrm_scorewait::TFrm_scorewait(std::function<void()> queryScore, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), btn_cxfs(new QPushButton(QStringLiteral("查询分数"), this))
{
    setObjectName(QStringLiteral("Frm_scorewait"));
    setStyleSheet(QStringLiteral("QDialog { background: #2e7d32; }"));
    setGeometry(coverGeometry());
    setWindowState(Qt::WindowFullScreen);
    btn_cxfs->setObjectName(QStringLiteral("btn_cxfs"));
    btn_cxfs->resize(220, 60);
    btn_cxfs->move(centredAboveMiddle(btn_cxfs->size(), coverGeometry()));
    connect(btn_cxfs, &QPushButton::clicked, this, [this, queryScore] {
        btn_cxfs->setEnabled(false);  // one query per click, while it pumps events
        queryScore();
    });
}

void TFrm_scorewait::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    hideFromTaskbar(this);
}

}  // namespace provka
