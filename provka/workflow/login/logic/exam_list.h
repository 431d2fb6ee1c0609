#pragma once
// The exam list: its entries, its one-ticked-row rule and entering an exam.
#include "provka/core/run_state.h"
#include "provka/workflow/login/logic/login_flow.h"

#include <QList>
#include <QString>

namespace provka::login {

// One entry of the login reply, split at "_": piece 0 name, piece 1
// identifier, piece 4 host (read only when there are more than 4 pieces).
struct ExamListEntry {
    QString name;
    QString id;
    QString host;
};
ExamListEntry parseExamListEntry(const QString &entry);

// Heading of the name column and the hint above the list, by exam nature.
QString examNameHeader(bool formal);
QString examListHint(bool formal);
inline const QString kExamIdHeader = QStringLiteral("考试id");

// Ticking row `row` unticks every other row; unticking touches nothing else.
QList<bool> tickRow(QList<bool> ticks, qsizetype row, bool ticked);

// A data row of the list as "进入考试" reads it.
struct ExamListRow {
    bool ticked = false;
    QString id;    // column 2
    QString host;  // column 3, may be empty
};

enum class EnterOutcome { Entered, NoneTicked, SeveralTicked, EmptyId };

// "进入考试": the host of every ticked row that names one becomes serverHost
// (shown through `showHost`); exactly one ticked row with an identifier
// completes launchText and sets examSelected. Otherwise the message is shown
// and examSelected is left false.
EnterOutcome enterExam(RunState &state, const QList<ExamListRow> &rows, const ShowHost &showHost);

}  // namespace provka::login
