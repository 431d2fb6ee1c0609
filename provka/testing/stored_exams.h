#pragma once
// Interrupted exams as the exam client leaves them in its folder (record and
// answer file, written by the client's own writers), and the folder's
// contents as names, for the tests of what later finds and submits them.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace provka::testing {

inline const QString kStoredStartTime = QStringLiteral("2026/03/05 13:00:00");

struct StoredExam {
    QString recordFile;  // stu + exam + "I.exa"
    QString answerFile;  // stu + exam + paper + sei + "a.exa"
    QStringList lines;   // header and answer lines of the answer file
};

// One learner's interrupted exam (state "1-2", 600 seconds left, started at
// kStoredStartTime) in `folder`; the answer file with the header and
// `answers` only when `withAnswerFile`.
StoredExam storeExam(const QString &folder, const QString &stu, const QString &exam, const QString &paper,
                     const QString &sei, const QStringList &answers, bool withAnswerFile = true);

// Writes `bytes` as the file's whole contents; false when it cannot.
[[nodiscard]] bool writeBytes(const QString &path, const QByteArray &bytes);

// Every name in `folder`, hidden ones too.
QSet<QString> namesIn(const QString &folder);

}  // namespace provka::testing
