/*
 * Splits the exam entries of the login reply, keeps the ticks to one row and turns the ticked row
 * into a complete launch text. enterExam() only appends to launchText, so the login must have
 * started that text before. It also counts the ticked rows itself and does not rely on tickRow()
 * having been used.
 */
#include "provka/workflow/login/logic/exam_list.h"

#include "common/prompt.h"
#include "provka/workflow/login/logic/login_texts.h"

namespace provka::login {

ExamListEntry parseExamListEntry(const QString &entry)
{
    // Empty pieces are kept so that positions hold: "考试__a_b_h" gives an empty identifier and
    // still finds the host "h" as piece 4.
    const QStringList pieces = entry.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    ExamListEntry e;
    e.name = pieces.value(0);
    e.id = pieces.value(1);
    if (pieces.size() > 4)
        e.host = pieces.at(4);
    return e;
}

QString examNameHeader(bool formal)
{
    return formal ? QStringLiteral("正式考试名称") : QStringLiteral("模拟考试名称");
}

QString examListHint(bool formal)
{
    return formal ? QStringLiteral("(如果考试列表中没有您所要参加的正式考试，请点击“考试报名”按钮报名)")
                  : QStringLiteral("(如果考试列表中没有您所要参加的模拟考试，请点击“考试报名”按钮报名)");
}

QList<bool> tickRow(QList<bool> ticks, qsizetype row, bool ticked)
{
    if (row < 0 || row >= ticks.size())
        return ticks;
    if (ticked)
        ticks.fill(false);
    ticks[row] = ticked;
    return ticks;
}

EnterOutcome enterExam(RunState &state, const QList<ExamListRow> &rows, const ShowHost &showHost)
{
    state.examSelected = true;
    QStringList ids;
    for (const ExamListRow &row : rows) {
        if (!row.ticked)
            continue;
        ids << row.id;
        // This runs before the ticked rows are counted, so even a refused attempt can change
        // serverHost. With several hosts, the last one stays.
        if (!row.host.isEmpty()) {
            state.serverHost = row.host;
            if (showHost)
                showHost(row.host);
        }
        // Built after the row's host is taken: "exam.host:82" gives "|exam.host:82/", and a row
        // without a host uses the one already in the state.
        state.launchSuffix = QLatin1Char('|') + state.serverHost + QLatin1Char('/');
    }

    EnterOutcome outcome = EnterOutcome::Entered;
    if (ids.isEmpty())
        outcome = EnterOutcome::NoneTicked;
    else if (ids.size() > 1)
        outcome = EnterOutcome::SeveralTicked;
    else if (ids.first().isEmpty())
        outcome = EnterOutcome::EmptyId;

    switch (outcome) {
    case EnterOutcome::Entered:
        // Appended only on success, so a refused attempt can be repeated without leaving an
        // identifier behind.
        state.launchText += ids.first() + state.launchSuffix;
        return outcome;
    case EnterOutcome::NoneTicked:
        suite::showMessage(kPromptCaption, kNoExamTicked);
        break;
    case EnterOutcome::SeveralTicked:
        suite::showMessage(kPromptCaption, kSeveralExamsTicked);
        break;
    case EnterOutcome::EmptyId:
        suite::showMessage(kPromptCaption, kEmptyExamId);
        break;
    }
    state.examSelected = false;
    return outcome;
}

}  // namespace provka::login
