#pragma once
// The options dialog "选项": error control (retries, retry delay, request
// time-out) and transfer control (concurrent tasks, speed limit).
#include "sendo/core/sendo_settings.h"

#include <QDialog>

class QSpinBox;

class CSendoOptionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CSendoOptionDialog(const sendo::SendoSettings &current, QWidget *parent = nullptr);
    sendo::SendoSettings settings() const;

private:
    QSpinBox *m_mostRetryNum;
    QSpinBox *m_retryTime;
    QSpinBox *m_requestTime;
    QSpinBox *m_maxTask;
    QSpinBox *m_maxSpeed;
};
