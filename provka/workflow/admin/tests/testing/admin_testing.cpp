/*
 * Builds small folders of stored exams for the tests to work on. The record and answer files are
 * written by the program's own classes, and the caller gets back their names and lines to compare
 * with later. Two small helpers write raw bytes and list a folder as a set, so listings compare
 * without regard to order.
 */
#include "testing/admin_testing.h"

#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

namespace admin_test {

StoredExam storeExam(const QString &folder, const QString &stu, const QString &exam, const QString &paper,
                     const QString &sei, const QStringList &answers, bool withAnswerFile)
{
    provka::TExamVO r;
    r.setStuID(stu);
    r.setExamId(exam);
    r.setPaperId(paper);
    r.setStuExamInfoId(sei);
    r.setSecondSRemain(QStringLiteral("600"));
    r.setStartExamTime(kStartTime);
    r.setExamState(QStringLiteral("1"));
    r.setExamStateMX(QStringLiteral("1-2"));
    r.setExamInfoFileName(stu + exam);
    r.setAnswerFileName(stu + exam + paper + sei);
    r.setToFile(folder);

    StoredExam stored;
    stored.recordFile = stu + exam + QStringLiteral("I.exa");
    // Filled in even when withAnswerFile is false and no such file is written.
    stored.answerFile = r.getAnswerFileName() + QStringLiteral("a.exa");
    // The first line identifies the exam, with the second field left empty: s1||e1|p1|sei1|600.
    // The answers follow, one to a line.
    stored.lines = QStringList{QStringList{stu, QString(), exam, paper, sei, QStringLiteral("600")}.join('|')} +
                   answers;
    if (withAnswerFile)
        provka::writeAnswerFile(r.answerFilePath(folder), stored.lines, r.getAnswerFileName());
    return stored;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QSet<QString> namesIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return {names.begin(), names.end()};
}

}  // namespace admin_test
