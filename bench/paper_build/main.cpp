// Builds a 300-question mixed paper (every type, five cases, 50 stems with
// pictures, shuffled options) offscreen, as the wait window does, and prints
// the build time and the peak memory beside the model-only parse of the
// same paper in the same run. Targets: build under 1 s and under 300 MB.
//
//   paper_build_bench [runs]   (default 3 builds; every one must meet the target)
#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_plan.h"
#include "provka/paper/views/exam_paper.h"
#include "provka/paper/views/navigation_panel.h"
#include "provka/paper/views/picture_panel.h"
#include "provka/paper/views/question_fra.h"
#include "provka/paper/views/scroll_box.h"
#include "provka/paper/views/thumbnail_view.h"
#include "testing/picture_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QThread>
#include <QVBoxLayout>
#include <cstdio>
#include <sys/resource.h>

using namespace provka;

namespace {

QString Field(const QStringList &f) { return f.join('|'); }

// Builds one question line of 17 fields joined by bars. Arguments left at their defaults become
// empty fields, so each later field keeps its position.
QString Line(const QString &id, int type, const QString &answer, const QString &score, const QString &stem,
             const QStringList &options, const QString &subType = {}, const QString &image = {},
             const QString &blanks = {}, const QString &order = {})
{
    QStringList f(17);
    f[0] = id;
    f[1] = QString::number(type);
    f[2] = answer;
    f[3] = score;
    f[4] = stem;
    // Options fill fields 5 to 11, and the limit of 7 keeps them from running into field 12, the
    // sub-type. Two options give "A_正确" and "B_错误" and leave fields 7 to 11 empty.
    for (int i = 0; i < options.size() && i < 7; ++i)
        f[5 + i] = QString(QChar(u'A' + i)) + "_" + options[i];
    f[12] = subType;
    f[13] = image;
    f[14] = blanks;
    f[15] = "解析：" + stem.left(12);
    f[16] = order;
    return Field(f);
}

// 100 single, 50 multiple, 40 true/false, 30 indefinite, 30 blank, 20 essay
// and 5 cases of 6 lines (material + 5 sub-questions): 300 lines; the first
// 50 choice questions carry a stem picture.
QStringList MixedPaper(provka::testing::PictureServer &server)
{
    // The sixth field lists the types in the order that main also sets on the record. This heading
    // is not a question, so the list holds 301 entries for 300 lines.
    QStringList lines = {"0|1|2|1|SEI|1,2,3,6,5,4,7,|P|3600|基准试卷|1|1|0|0|1|600|3600"};
    const QString longStem = QString("在生产经营活动中，关于安全生产责任制的落实，下列说法");
    const QStringList opts = {"建立健全全员安全生产责任制", "仅由安全管理部门负责落实，其他部门配合",
                              "定期开展安全教育培训并考核", "发现隐患后立即组织整改并记录在案"};
    // Shared by all calls of the lambda below. Once it reaches 50, image() returns an empty string
    // and Line leaves the picture field empty.
    int pictures = 0;
    // The server makes its pictures before the clock starts.
    auto image = [&](int n) {
        if (pictures >= 50)
            return QString();
        const QString name = "p" + QString::number(pictures++);
        // prepare() and imgTag() must get the same size and name, or the tag would ask for a
        // picture that was not prepared. Widths run from 320 to 380 and start again at every
        // seventh question: n = 6 gives 380, n = 7 gives 320.
        server.prepare(320 + (n % 7) * 10, 200, name);
        return server.imgTag(320 + (n % 7) * 10, 200, name);
    };
    int n = 0;
    // Only this loop calls image(), so d0 to d49 get the pictures p0 to p49 and d50 to d99 get
    // none.
    for (int i = 0; i < 100; ++i, ++n)
        lines.append(Line("d" + QString::number(i), 1, "B", "1", longStem + QString::number(i), opts, {}, image(n), {}, "BCAD"));
    for (int i = 0; i < 50; ++i, ++n)
        lines.append(Line("m" + QString::number(i), 2, "AC", "2", longStem + "（多选）", opts, {}, {}, {}, "DCBA"));
    // With two options the order string has two letters; it names the same letters that Line puts
    // before the options.
    for (int i = 0; i < 40; ++i, ++n)
        lines.append(Line("t" + QString::number(i), 3, "A", "1", "判断：" + longStem, {"正确", "错误"}, {}, {}, {}, "BA"));
    for (int i = 0; i < 30; ++i, ++n)
        lines.append(Line("i" + QString::number(i), 6, "ABC", "2", longStem + "（不定项）", opts, {}, {}, {}, "ABCD"));
    // The two gaps in the stem go with the two answers, which are joined by "^".
    for (int i = 0; i < 30; ++i, ++n)
        lines.append(Line("b" + QString::number(i), 5, "甲^乙", "2", "填空：____与____。", {}, {}, {}, "4"));
    for (int i = 0; i < 20; ++i, ++n)
        lines.append(Line("e" + QString::number(i), 4, "参考答案", "5", "简答：" + longStem, {}));
    // The material line and its sub-questions all carry type 7. The material leaves the sub-type
    // empty, while each sub-question names its own kind there and extends the case's id, as in
    // "c0_3".
    for (int c = 0; c < 5; ++c) {
        lines.append(Line("c" + QString::number(c), 7, "", "10", "案例材料：" + longStem.repeated(4), {}));
        // These codes are the type numbers used above. Index 3 holds "3", true/false, which is why
        // k == 3 gets two options and a single-letter answer.
        const QString subs[] = {"1", "2", "6", "3", "4"};
        for (int k = 0; k < 5; ++k)
            lines.append(Line("c" + QString::number(c) + "_" + QString::number(k), 7, k == 3 ? "A" : "AB", "2",
                              "案例小题", k == 3 ? QStringList{"正确", "错误"} : opts, subs[k]));
    }
    return lines;
}

// This is the highest resident size the process has reached so far. It never falls, so a later
// reading includes every earlier peak.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // atoi yields 0 for text that is not a number, and max turns that, or a negative count, into
    // one run. At least one run is needed for the figures printed at the end.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    provka::testing::PictureServer server;
    // Preparing the pictures happens here, ahead of every timer, so their making is not part of
    // any build time.
    const QStringList paper = MixedPaper(server);

    // The same record steers both the model-only parse and the full build, so the two times
    // describe the same work on the same paper.
    TExamVO record;
    record.setTypeOrder("1,2,3,6,5,4,7,");
    record.setIfSubmit("0");
    record.setDisruptAnswer("1");
    record.setIfImg("1");
    record.setSfxsjx("1");
    record.setExamName("基准试卷");

    // Reference: the model-only parse (sorting, reading, heading, numbering).
    QElapsedTimer timer;
    // Starts above any real time, so the first pass always replaces it; the fastest of the five
    // passes remains.
    double modelMs = 1e9;
    int modelQuestions = 0;
    for (int r = 0; r < 5; ++r) {
        timer.start();
        const PaperLines lines = SplitPaperLines(paper);
        const PaperPlan plan = PlanPaper(lines.byType, record.getTypeOrder(), BuildFlagsOf(record));
        modelMs = std::min(modelMs, timer.nsecsElapsed() / 1e6);
        // Reset in each pass; otherwise the printed count would be five times the paper's.
        modelQuestions = 0;
        for (const SectionPlan &s : plan.sections)
            modelQuestions += int(s.questions.size());
    }

    QWidget window;
    window.resize(1280, 900);
    auto *columns = new QHBoxLayout(&window);
    auto *buttons = new ScrollBox;
    buttons->setFixedWidth(230);
    auto *right = new QVBoxLayout;
    auto *title = new ScrollBox;
    auto *questions = new ScrollBox;
    right->addWidget(title);
    right->addWidget(questions, 1);
    columns->addWidget(buttons);
    columns->addLayout(right, 1);
    window.show();
    // The empty window is laid out and painted now, so that this cost doesn't count towards the
    // first build.
    QCoreApplication::processEvents();
    // Read before the first build, so the growth printed at the end leaves out the window, the
    // prepared pictures and the reference parse.
    const double baseMb = PeakMegabytes();

    // One ExamPaper serves all runs, so later runs build again on the same object and the same
    // scroll boxes.
    ExamPaper exam(questions, buttons, title);
    double bestMs = 1e9;
    double firstMs = 0;
    double lastMs = 0;
    double picturesMs = 0;
    int loaded = 0;
    for (int r = 0; r < runs; ++r) {
        // The timer is not restarted within a run. The build, first paint and picture times are
        // all measured from this point, and each includes the one before.
        timer.start();
        exam.build(paper, record);
        const double builtMs = timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();  // first paint of the visible part
        lastMs = timer.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("PAPER_BENCH_STAGES"))
            std::printf("run %d: build %.1f ms, first paint %.1f ms\n", r, builtMs, lastMs - builtMs);
        if (r == 0)
            firstMs = lastMs;
        bestMs = std::min(bestMs, lastMs);
        // Until every thumbnail has its picture (informational).
        QList<ThumbnailView *> thumbs = questions->canvas()->findChildren<ThumbnailView *>();
        // Each pass counts afresh. The loop ends when no thumbnail is still pending, or 30 seconds
        // after the build began, so a picture that never finishes can't hang the program; it is
        // then missing from the loaded count.
        while (true) {
            loaded = 0;
            bool pending = false;
            for (ThumbnailView *t : thumbs) {
                pending = pending || !t->isFinished();
                loaded += t->isLoaded() ? 1 : 0;
            }
            if (!pending || timer.elapsed() > 30000)
                break;
            // The thumbnails can only progress while events are handled. The short sleep after it
            // keeps the wait from spinning at full load.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        picturesMs = timer.nsecsElapsed() / 1e6;
    }
    // Read after the pictures have been waited for, so their memory counts too, as does that of
    // the picture server, which lives in this process.
    const double peakMb = PeakMegabytes();

    std::printf("paper: %lld lines, %d questions (%d views, %lld navigation buttons), %d picture stems loaded\n",
                static_cast<long long>(paper.size() - 1), modelQuestions, exam.views().viewCount(),
                static_cast<long long>(exam.navigation()->allButtons().size()), loaded);
    std::printf("model-only parse (reference):  %8.2f ms\n", modelMs);
    std::printf("full build, best of %d:         %8.2f ms  (%.1f x the model parse)\n", runs, bestMs,
                bestMs / modelMs);
    std::printf("full build, first / last run:   %8.2f ms / %.2f ms\n", firstMs, lastMs);
    std::printf("until all pictures shown:       %8.2f ms\n", picturesMs);
    std::printf("peak memory: %.1f MB (process; %.1f MB before the first build, +%.1f MB)\n", peakMb, baseMb,
                peakMb - baseMb);
    // Both limits are strict: a run of exactly 1000 ms misses the target.
    const bool timeOk = firstMs < 1000 && lastMs < 1000;
    const bool memoryOk = peakMb < 300;
    std::fflush(stdout);
    std::printf("targets: build < 1000 ms: %s; peak memory < 300 MB: %s\n", timeOk ? "met" : "MISSED",
                memoryOk ? "met" : "MISSED");
    // The exit status lets a script notice a missed target without reading the text.
    return timeOk && memoryOk ? 0 : 1;
}
