/*
 * Puts a question to the user, or answers it without one, and can log the outcome. showPrompt
 * takes the first source available: the scripted answer file, then the installed backend, then the
 * negative answer. With a log file set, each prompt adds a line of caption, text and answer
 * separated by tabs. One mutex guards the backend, the script position and the appends to the log.
 */
#include "common/prompt.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

#include <cstdio>

namespace suite {
namespace {

QMutex g_mutex;
PromptBackend g_backend;
// Position in the script, counted in non-empty lines. It includes lines that were not valid
// answers, and it carries over between prompts because the file is read afresh each time.
int g_answersTaken = 0;

QString escapeLine(QString s)
{
    // The pair goes first; otherwise "\r\n" would turn into two markers. Tabs become spaces
    // because the tab separates the log's fields.
    s.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return s;
}

bool parseAnswer(const QString &word, PromptAnswer *out)
{
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("ok")) *out = PromptAnswer::Ok;
    else if (w == QLatin1String("cancel")) *out = PromptAnswer::Cancel;
    else if (w == QLatin1String("yes")) *out = PromptAnswer::Yes;
    else if (w == QLatin1String("no")) *out = PromptAnswer::No;
    else return false;
    return true;
}

// Next scripted answer, or the negative one when the file has run out.
PromptAnswer scriptedAnswer(const QString &file, PromptButtons buttons)
{
    QFile f(file);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    while (g_answersTaken < lines.size()) {
        PromptAnswer a;
        // Advances even when the word is unknown, so with "maybe" then "yes" the first is skipped
        // and the second answers this prompt.
        if (parseAnswer(lines.at(g_answersTaken++), &a))
            return a;
    }
    return negativeAnswer(buttons);
}

void appendLine(const QString &file, const QString &caption, const QString &text, const QString &answer)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line = escapeLine(caption) + QLatin1Char('\t') + escapeLine(text) + QLatin1Char('\t') + answer +
                         QLatin1Char('\n');
    f.write(line.toUtf8());
}

}  // namespace

PromptBackend setPromptBackend(PromptBackend backend)
{
    QMutexLocker lock(&g_mutex);
    // After the swap the parameter holds the former backend, which the caller can install again
    // later.
    std::swap(g_backend, backend);
    return backend;
}

bool unattended() { return !qEnvironmentVariableIsEmpty("SUITE_PROMPT_ANSWERS"); }

void logNotice(const QString &caption, const QString &text)
{
    const QString log = qEnvironmentVariable("SUITE_PROMPT_LOG");
    if (log.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    appendLine(log, caption, text, QStringLiteral("shown"));
}

QString promptAnswerName(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok: return QStringLiteral("ok");
    case PromptAnswer::Cancel: return QStringLiteral("cancel");
    case PromptAnswer::Yes: return QStringLiteral("yes");
    case PromptAnswer::No: return QStringLiteral("no");
    }
    return QStringLiteral("ok");
}

PromptAnswer negativeAnswer(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok: return PromptAnswer::Ok;
    case PromptButtons::OkCancel: return PromptAnswer::Cancel;
    case PromptButtons::YesNo: return PromptAnswer::No;
    case PromptButtons::YesNoCancel: return PromptAnswer::Cancel;
    }
    return PromptAnswer::Cancel;
}

void resetScriptedAnswers()
{
    QMutexLocker lock(&g_mutex);
    g_answersTaken = 0;
}

PromptAnswer showPrompt(const PromptRequest &request)
{
    const QString answers = qEnvironmentVariable("SUITE_PROMPT_ANSWERS");
    const QString log = qEnvironmentVariable("SUITE_PROMPT_LOG");
    PromptAnswer answer;
    PromptBackend backend;
    {
        QMutexLocker lock(&g_mutex);
        // Copied so that it runs without the lock: a dialog may stay open for long, and a
        // logNotice() call made meanwhile would block on the mutex.
        backend = g_backend;
    }
    if (!answers.isEmpty()) {
        QMutexLocker lock(&g_mutex);
        // A prompt with only an OK button uses up no line of the script.
        answer = request.buttons == PromptButtons::Ok ? PromptAnswer::Ok : scriptedAnswer(answers, request.buttons);
    } else if (backend) {
        answer = backend(request);
    } else if (!log.isEmpty()) {
        answer = negativeAnswer(request.buttons);
    } else {
        // No screen to ask on: say it on stderr and take the safe answer.
        answer = negativeAnswer(request.buttons);
        std::fprintf(stderr, "[%s] %s\n", request.caption.toLocal8Bit().constData(),
                     request.text.toLocal8Bit().constData());
    }
    if (!log.isEmpty()) {
        QMutexLocker lock(&g_mutex);
        appendLine(log, request.caption, request.text, promptAnswerName(answer));
    }
    return answer;
}

}  // namespace suite
