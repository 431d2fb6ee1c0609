/*
 * Fills an exam record, hands it to setToFile() for the folder, and returns the file names and
 * answer lines that belong to it.
 */
#include "provka/testing/stored_exams.h"

#include "provka/core/exam_files.h"
#include "provka/core/exam_record.h"

#include <QDir>
#include <QFile>

namespace provka::testing {

StoredExam storeExam(const QString &folder, const QString &stu, const QString &exam, const QString &paper,
                     const QString &sei, const QStringList &answers, bool withAnswerFile)
{
    TExamVO r;
    r.setStuID(stu);
    r.setExamId(exam);
    r.setPaperId(paper);
    r.setStuExamInfoId(sei);
    r.setSecondSRemain(QStringLiteral("600"));
    r.setStartExamTime(kStoredStartTime);
    r.setExamState(QStringLiteral("1"));
    r.setExamStateMX(QStringLiteral("1-2"));
    r.setExamInfoFileName(stu + exam);
    r.setAnswerFileName(stu + exam + paper + sei);
    r.setToFile(folder);

    StoredExam stored;
    // With stu "S1", exam "E2", paper "P3" and sei "N4" the names are "S1E2I.exa" and
    // "S1E2P3N4a.exa".
    stored.recordFile = stu + exam + QStringLiteral("I.exa");
    stored.answerFile = r.getAnswerFileName() + QStringLiteral("a.exa");
    // The header line keeps its second field empty, as in "S1||E2|P3|N4|600"; the answers follow
    // it, and the lines are returned even when no answer file is asked for.
    stored.lines = QStringList{QStringList{stu, QString(), exam, paper, sei, QStringLiteral("600")}.join('|')} +
                   answers;
    if (withAnswerFile)
        writeAnswerFile(r.answerFilePath(folder), stored.lines, r.getAnswerFileName());
    return stored;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QSet<QString> namesIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both iterators must come from the same list, hence the named variable; a missing folder
    // gives an empty set.
    return {names.begin(), names.end()};
}

}  // namespace provka::testing
