#include "sendo/gui/sendo_option_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox *addRow(QGridLayout *grid, int row, const char *name, const QString &label, const QString &range,
                 const QString &unit, const sendo::SettingDef &setting, int value)
{
    auto *box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    // Values outside the range cannot be entered, so OK never takes one.
    box->setRange(setting.minimum, setting.maximum);
    box->setValue(value);
    auto *caption = new QLabel(label);
    // The caption names the field (its colon left out), the range and the
    // unit describe it.
    caption->setBuddy(box);
    QString fieldName = label;
    if (fieldName.endsWith(QChar(0xFF1A)))
        fieldName.chop(1);
    box->setAccessibleName(fieldName);
    box->setAccessibleDescription(unit.isEmpty() ? range : range + QLatin1Char(' ') + unit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(box, row, 1);
    grid->addWidget(new QLabel(unit), row, 2);
    grid->addWidget(new QLabel(range), row, 3);
    return box;
}

}  // namespace

CSendoOptionDialog::CSendoOptionDialog(const sendo::SendoSettings &s, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSendoOptionDialog"));
    setWindowTitle(QStringLiteral("选项"));
    auto *layout = new QVBoxLayout(this);

    auto *errors = new QGroupBox(QStringLiteral("错误控制"));
    auto *eg = new QGridLayout(errors);
    m_mostRetryNum = addRow(eg, 0, "edtMostRetryNum", QStringLiteral("最多重试次数："), QStringLiteral("(1-99)"),
                            QStringLiteral("次"), sendo::kMostRetryNum, s.mostRetryNum);
    m_retryTime = addRow(eg, 1, "edtRetryTime", QStringLiteral("重试延时："), QStringLiteral("(1-500)"),
                         QStringLiteral("秒"), sendo::kRetryTime, s.retryTime);
    m_requestTime = addRow(eg, 2, "edtRequestTime", QStringLiteral("请求超时："), QStringLiteral("(1-500)"),
                           QStringLiteral("秒"), sendo::kRequestTime, s.requestTime);
    layout->addWidget(errors);

    auto *transfer = new QGroupBox(QStringLiteral("传输控制"));
    auto *tg = new QGridLayout(transfer);
    m_maxTask = addRow(tg, 0, "edtMaxTask", QStringLiteral("最大并发任务数："), QStringLiteral("(1-10)"), QString(),
                       sendo::kMaxTask, s.maxTask);
    m_maxSpeed = addRow(tg, 1, "edtMaxSpeed", QStringLiteral("同步速度限制："), QStringLiteral("(10-99999999)"),
                        QStringLiteral("KB/s"), sendo::kMaxSpeed, s.maxSpeed);
    layout->addWidget(transfer);

    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);  // Enter in a field is OK, Escape is Cancel
    auto *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter in a field presses OK on every desktop: under some platform
    // themes (Xfce's, GNOME's) a spin box keeps the key from the dialog.
    // OK is pressed from here while the dialog still shows, so the dialog's
    // own handling of the key, when it comes, finds no visible default.
    for (QSpinBox *box : {m_mostRetryNum, m_retryTime, m_requestTime, m_maxTask, m_maxSpeed}) {
        if (auto *edit = box->findChild<QLineEdit *>())
            connect(edit, &QLineEdit::returnPressed, ok, [ok] {
                if (ok->isVisible() && ok->isEnabled())
                    ok->click();
            });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

sendo::SendoSettings CSendoOptionDialog::settings() const
{
    sendo::SendoSettings s;
    s.mostRetryNum = m_mostRetryNum->value();
    s.retryTime = m_retryTime->value();
    s.requestTime = m_requestTime->value();
    s.maxTask = m_maxTask->value();
    s.maxSpeed = m_maxSpeed->value();
    return s;
}
