/*
 * Loads an exam record from its encrypted file into plain string fields and then finds the answer
 * file that belongs to it. getFromFile has to run first, because readAnswerFile builds both path
 * and key from the loaded answerFileName.
 */
#include "provka/core/admin_exam_record.h"

#include <QDir>

namespace provka::admin {

// Reading comes before the first assignment, so a file that cannot be read leaves the fields
// untouched.
void TExamVO::getFromFile(const QString &path)
{
    const QStringList lines = splitAnsiLines(readExaFile(path, examInfoFileName));
    auto value = [&](const char *key) { return recordValue(lines, QString::fromLatin1(key)); };
    examId = value("examId");
    examType = value("examType");
    ifSee = value("ifSee");
    ifSubmit = value("ifSubmit");
    daAnStrList = value("daAnStrList");
    stuExamInfo = value("stuExamInfo");
    stuID = value("stuID");
    idNum = value("idNum");
    collegeId = value("collegeId");
    stuExamInfoId = value("stuExamInfoId");
    typeOrder = value("typeOrder");
    paperId = value("paperId");
    secondsRemain = value("secondsRemain");
    startExamTime = value("startExamTime");
    endExamTime = value("endExamTime");
    autoSaveAnswer = value("autoSaveAnswer");
    dwcscs = value("dwcscs");
    xdsj = value("xdsj");
    examState = value("examState");
    examStateMX = value("examStateMX");
    scbdsjjg = value("scbdsjjg");
    answerFileName = value("answerFileName");
    examInfoFileName = value("examInfoFileName");
    examName = value("examName");
}

// The provka:: prefix is needed, as the plain name would find this member. With answerFileName
// "x1" it opens x1a.exa under the key "x1".
AnswerFileContent TExamVO::readAnswerFile(const QString &folder) const
{
    return provka::readAnswerFile(QDir(folder).filePath(answerFileName + QStringLiteral("a.exa")), answerFileName);
}

}  // namespace provka::admin
