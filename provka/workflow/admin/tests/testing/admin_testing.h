#pragma once
// Shared pieces of the administrator window's tests: the application object,
// screenshots and a folder of stored exams written by the exam client's own
// writers.
#include "provka/testing/gui_test_app.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace admin_test {

inline const QString kStartTime = QStringLiteral("2026/03/05 13:00:00");

using provka::testing::ensureGuiApp;

// Saves a picture of `widget` under <build>/screenshots/admin/<name>.png.
inline QString saveScreenshot(QWidget *widget, const QString &name)
{
    return provka::testing::saveScreenshot(widget, QStringLiteral("admin"), name);
}

struct StoredExam {
    QString recordFile;   // stu + exam + "I.exa"
    QString answerFile;   // stu + exam + paper + sei + "a.exa"
    QStringList lines;    // header and answer lines of the answer file
};

// One learner's interrupted exam (state "1-2") in `folder`, written as the
// exam client writes it; the answer file only when `withAnswerFile`.
StoredExam storeExam(const QString &folder, const QString &stu, const QString &exam, const QString &paper,
                     const QString &sei, const QStringList &answers, bool withAnswerFile = true);

void writeBytes(const QString &path, const QByteArray &bytes);
QSet<QString> namesIn(const QString &folder);

}  // namespace admin_test
