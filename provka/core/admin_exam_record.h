#pragma once
// The record as the administrator re-submission reads it: the first 25
// fields of the exam record, from the same files. Keys written by newer
// clients are ignored; it is never written back.
#include "provka/core/exam_files.h"

#include <QString>
#include <QStringList>

namespace provka::admin {

class TExamVO {
public:
    QString examId, examType, ifSee, ifSubmit, daAnStrList, stuExamInfo, stuID, idNum, collegeId,
        stuExamInfoId, typeOrder, paperId, secondsRemain, submitType, startExamTime, endExamTime,
        autoSaveAnswer, xdsj, dwcscs, examName, examState, examStateMX, scbdsjjg, answerFileName,
        examInfoFileName;

    // Reads the record file at `path` keyed by examInfoFileName (which the
    // caller sets from the file's name). Throws StreamCipherError when the
    // file is damaged, RecordFileError when it cannot be read.
    void getFromFile(const QString &path);
    // The answer file of this record in `folder`, keyed by answerFileName.
    AnswerFileContent readAnswerFile(const QString &folder) const;
};

}  // namespace provka::admin
