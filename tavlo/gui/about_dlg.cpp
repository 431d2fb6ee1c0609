/*
 * Lays out an icon, two text lines and the button in one row, all made in the constructor;
 * versionText is static, so the remark can be had without a dialog.
 */
#include "tavlo/gui/about_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tavlo::gui {

QString CAboutDlg::versionText(const QString &version, bool updateAvailable)
{
    return version + (updateAvailable ? QStringLiteral(" （请更新到最新版本）") : QStringLiteral(" （已更新到最新版本）"));
}

CAboutDlg::CAboutDlg(const QString &version, bool updateAvailable, QWidget *parent)
    : QDialog(parent),
      m_product(new QLabel(QStringLiteral(" Orvel学习客户端（Windows XP）"), this)),
      m_version(new QLabel(versionText(version, updateAvailable), this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this))
{
    setWindowTitle(QStringLiteral("关于"));
    setObjectName(QStringLiteral("CAboutDlg"));
    m_product->setTextFormat(Qt::PlainText);
    // QLabel guesses the format by default, so a version string holding tags would be drawn as
    // rich text; plain text shows it as it stands.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setObjectName(QStringLiteral("version"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_product);
    texts->addWidget(m_version);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(m_ok, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Has to come after the layout is filled, since sizeHint() is taken from it: a hint of 300 x
    // 120 gives 360 x 120.
    setFixedSize(sizeHint().expandedTo(QSize(360, 100)));
}

}  // namespace tavlo::gui
