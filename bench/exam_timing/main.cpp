// 1. Countdown: the 200 ms timer's real tick times are sampled on a
//    running event loop, then replayed over a simulated two-hour exam; the
//    seconds counted are printed beside the wall-clock seconds that passed
//    (reference: none lost).
// 2. Autosave: a 300-question paper is built offscreen and every question
//    answered; one autosave (collect the answers, encode, encrypt, write the
//    two files) is timed on the UI thread, beside a plain write + fsync of
//    the same bytes (target: under 20 ms).
#include "provka/core/exam_session.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/question_fra.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/workflow/exam/logic/countdown.h"
#include "provka/workflow/exam/logic/exam_flow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

using namespace provka;

namespace {

// Tick intervals of a real 200 ms timer while the loop also handles other
// events (a paint-sized chunk of work every 50 ms).
std::vector<qint64> sampleTickIntervals(int seconds)
{
    // Returns the gaps between ticks in microseconds. The timers are declared after the variables
    // their callbacks capture by reference, so they are destroyed first and no callback can touch
    // a dead variable.
    std::vector<qint64> intervals;
    QElapsedTimer clock;
    clock.start();
    // Zero is the moment the clock started, so the first gap also holds the set-up before
    // tick.start().
    qint64 last = 0;
    QTimer tick, busy;
    tick.setInterval(200);
    busy.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Nanoseconds become whole microseconds: a tick that comes 200.4 ms after the last one is
        // stored as about 200400.
        const qint64 now = clock.nsecsElapsed() / 1000;
        intervals.push_back(now - last);
        last = now;
    });
    // volatile forces the compiler to keep the loop below. Without it the busy work could vanish,
    // and nothing would hold ticks up.
    volatile double sink = 0;
    QObject::connect(&busy, &QTimer::timeout, [&] {
        for (int i = 0; i < 200000; ++i)
            sink = sink + i * 0.5;
    });
    // Both timers run on this thread, so a tick that falls due while the busy callback runs has to
    // wait for it. That delay is what the sample is meant to catch.
    tick.start();
    busy.start();
    QEventLoop loop;
    // With a 200 ms timer, 5 seconds yield about 25 gaps to draw from.
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return intervals;
}

// Two hours pass only in nowUs, which grows by one sampled gap per step, so the replay takes no
// real waiting time.
void countdownBench()
{
    const std::vector<qint64> intervals = sampleTickIntervals(5);
    // The fixed seed repeats the same random sequence in every run; the sampled gaps themselves
    // still differ.
    std::mt19937 random(7);
    // Both bounds are inclusive, hence size() - 1. The sample must hold at least one gap, because
    // for an empty vector the unsigned subtraction would wrap around.
    std::uniform_int_distribution<size_t> pick(0, intervals.size() - 1);
    const qint64 examSeconds = 2 * 3600;
    SecondCountdown countdown;
    // The exam starts 123,456 us into a second, so the whole-second value first changes after
    // 876,544 us and not after a full second.
    const qint64 startUs = 1'700'000'000'000'000LL + 123'456;  // not on a second boundary
    countdown.start(examSeconds, startUs / 1'000'000);
    qint64 nowUs = startUs;
    qint64 ticks = 0, maxGap = 0;
    // The second condition ends the replay 60 simulated seconds after the exam's end even if the
    // countdown never finishes; the missing seconds then show up as lost.
    while (!countdown.finished() && nowUs - startUs < (examSeconds + 60) * 1'000'000LL) {
        const qint64 step = intervals[pick(random)];
        maxGap = std::max(maxGap, step);
        nowUs += step;
        ++ticks;
        // The countdown sees whole seconds only. About five ticks in a row carry the same second,
        // and a late tick may skip to a later one.
        countdown.tick(nowUs / 1'000'000);
    }
    // This keeps the fraction, while the countdown counts whole seconds, so the difference printed
    // below can be a part of a second with no second lost.
    const double wallSeconds = (nowUs - startUs) / 1e6;
    std::printf("countdown over a simulated 2-hour exam (%lld ticks, sampled tick gaps up to %.0f ms)\n",
                static_cast<long long>(ticks), maxGap / 1000.0);
    std::printf("  %-34s %10lld s\n", "seconds counted", static_cast<long long>(examSeconds - countdown.seconds()));
    std::printf("  %-34s %10.1f s\n", "reference: wall-clock seconds", wallSeconds);
    std::printf("  %-34s %10.1f s (target: 0, at most the part second)\n", "lost",
                wallSeconds - double(examSeconds - countdown.seconds()));
}

// One heading line, then 250 lines of type 1 and 50 of type 4. The types in the second field match
// the "1,4," order set on the record in autosaveBench.
QStringList paperLines()
{
    QStringList lines{"0|1|2|1|SEI|1,4,|P|3600|基准试卷|0|0|0|0|0|600|3600"};
    // arg() replaces both %1 marks, so the same number ends up in the id and in the stem.
    for (int i = 0; i < 250; ++i)
        lines << QStringLiteral("d%1|1|B|1|关于安全生产责任制的落实，下列说法正确的是（%1）|A_建立健全责任制|B_仅由安全部门负责|C_定期培训|D_隐患整改||||||").arg(i);
    for (int i = 0; i < 50; ++i)
        lines << QStringLiteral("e%1|4|参考答案|5|简述第%1项安全措施。||||||||||||").arg(i);
    return lines;
}

// Takes a copy, so sorting leaves the caller's samples in order. The vector must not be empty; for
// an even count the upper middle value is returned, for 30 samples the 16th smallest.
qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void autosaveBench()
{
    // Declared first and so destroyed last: the folder is removed only after the session and the
    // paper are gone.
    QTemporaryDir dir;
    QWidget window;
    window.resize(1280, 900);
    auto *layout = new QHBoxLayout(&window);
    // Created without a parent; adding it to the layout hands ownership to the window.
    auto *buttons = new ScrollBox;
    auto *questions = new ScrollBox;
    buttons->setFixedWidth(225);
    layout->addWidget(buttons);
    layout->addWidget(questions, 1);
    window.show();
    // Lets the window be shown and laid out before the paper is built into it.
    QCoreApplication::processEvents();

    ExamSession session(dir.path());
    session.createExamRecord("stu01", "", "exam01", "");
    TExamVO &record = session.record();
    record.setTypeOrder("1,4,");
    record.setIfSubmit("0");
    record.setPaperId("P");
    record.setStuExamInfoId("SEI");
    record.setSecondSRemain("3600");
    record.setAnswerFileName("stu01exam01PSEI");
    ExamPaper paper(questions, buttons, nullptr);
    paper.build(paperLines(), record);
    // Every question answered.
    for (QAbstractButton *b : questions->findChildren<QAbstractButton *>(QStringLiteral("rbC")))
        b->click();
    for (QPlainTextEdit *e : questions->findChildren<QPlainTextEdit *>(QStringLiteral("mmoA")))
        e->setPlainText(QStringLiteral("答:发现隐患应立即上报并采取措施，保护现场，做好记录。"));
    // Events left over from the clicks and text changes are handled here, so they don't fall into
    // the first timed round.
    QCoreApplication::processEvents();

    ExamFlow flow(session);
    std::vector<qint64> save, plain;
    qint64 answers = 0, bytes = 0;
    for (int round = 0; round < 30; ++round) {
        QElapsedTimer t;
        t.start();
        const QStringList lines = paper.answerLines(record);
        flow.localSave(lines);
        save.push_back(t.nsecsElapsed());
        // One line is taken off as not being an answer: 301 lines count as 300 answers.
        answers = lines.size() - 1;
        // The sizes are read after the save has been timed, so the reference below writes as many
        // bytes as this round left on disk.
        const qint64 a = QFileInfo(record.answerFilePath(dir.path())).size();
        const qint64 r = QFileInfo(record.recordFilePath(dir.path())).size();
        bytes = a + r;
        QElapsedTimer p;
        p.start();
        for (qint64 size : {a, r}) {
            const QByteArray data(size, 'x');
            // Both sizes go to the same file, truncated each time, with an fsync after each as for
            // two separate files.
            const int fd = ::open(QFile::encodeName(dir.filePath("plain.bin")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, data.constData(), size_t(size)) != size || ::fsync(fd) != 0)
                std::perror("plain write");
            ::close(fd);
        }
        plain.push_back(p.nsecsElapsed());
    }
    std::printf("autosave of %lld answered questions (%lld bytes), median of 30, UI thread\n",
                static_cast<long long>(answers), static_cast<long long>(bytes));
    std::printf("  %-34s %10.2f ms (target: under 20 ms)\n", "one autosave", median(save) / 1e6);
    std::printf("  %-34s %10.2f ms\n", "reference: plain write+fsync", median(plain) / 1e6);
    // Called while the window and its scroll boxes still exist.
    paper.release();
}

}  // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    countdownBench();
    autosaveBench();
    return 0;
}
