/*
 * Stacks the paper on the scroll box's canvas from top to bottom. BuildSections plans the
 * sections, then for each one makes the heading and its hidden views, moves the views below it and
 * shows them, with `top` carrying the position on to the next section. The canvas is fitted and
 * the Tab order joined once everything is placed. ShowExamTitle works apart from this, on the
 * strip it is given.
 */
#include "provka/paper/views/paper_sections.h"

#include "provka/core/exam_record.h"
#include "provka/paper/model/paper_plan.h"
#include "provka/paper/views/paper_fonts.h"
#include "provka/paper/views/question_builders.h"
#include "provka/paper/views/question_fra.h"
#include "provka/paper/views/scroll_box.h"

#include <QLabel>
#include <cmath>

namespace provka {

namespace {

QLabel *Heading(const QString &text, int top, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(HeadingFont());
    label->adjustSize();
    label->move(5, top);
    label->show();
    return label;
}

}  // namespace

PaperViews BuildSections(const TypeLines &lines, ScrollBox *area, const TExamVO &record, PaperProgress *progress)
{
    const BuildFlags flags = BuildFlagsOf(record);
    const PaperPlan plan = PlanPaper(lines, record.getTypeOrder(), flags);
    PaperViews views;
    try {
        // An exception would otherwise leave half a paper on the canvas, so whatever `views` has
        // recorded is deleted before the error goes on to the caller.
        int top = 20;
        for (const SectionPlan &section : plan.sections) {
            QLabel *heading = Heading(section.heading, top, area->canvas());
            views.headings.append(heading);
            const ViewList built = BuildViewsOfType(section.typeCode, section.questions, area, flags);
            // The views are recorded before they are placed, so a failure during placement
            // releases them too.
            auto &list = views.lists[TypeIndex(section.typeCode)];
            for (QuestionFra *view : built)
                list.append(view);

            const double share = PlacementShare(section.typeCode) / double(built.size());
            // QRect::bottom() is top + height - 1, so the + 1 gives the first free row and 20 is
            // the gap. A heading at 20 with height 24 has its bottom at 43, and the first view
            // goes to 64.
            int next = heading->geometry().bottom() + 1 + 20;
            for (QuestionFra *view : built) {
                view->move(view->x(), next);
                view->show();
                next = view->geometry().bottom() + 1 + 20;
                ReportProgress(progress, share);
            }
            top = next;
        }
    } catch (...) {
        views.release();
        throw;
    }
    area->fitCanvas();
    // Tab follows the paper from its first question to its last, whatever
    // order the controls were made in (picture panels come with the layout).
    QWidget *previous = nullptr;
    for (const SectionPlan &section : plan.sections) {
        for (const QPointer<QuestionFra> &view : views.lists[TypeIndex(section.typeCode)]) {
            // Placement let the event loop run, so a view may be gone by now and its pointer null.
            if (!view)
                continue;
            for (QWidget *stop : view->tabStops()) {
                // `previous` outlives both loops, which links the last stop of one question to the
                // first stop of the next, across sections too.
                if (previous)
                    QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
        }
    }
    return views;
}

QLabel *ShowExamTitle(const TExamVO &record, QWidget *strip)
{
    QWidget *parent = strip;
    if (auto *box = qobject_cast<ScrollBox *>(strip))
        parent = box->canvas();
    auto *label = new QLabel(record.getExamName(), parent);
    label->setObjectName(QStringLiteral("lblExamName"));
    label->setTextFormat(Qt::PlainText);  // the exam name is shown as written
    label->setFont(ExamTitleFont());
    label->adjustSize();
    // nearbyint rounds halves to the even number by default: 499 px to spare gives 249.5 and 501
    // gives 250.5, and both end at 250.
    label->move(int(std::nearbyint((strip->width() - label->width()) / 2.0)), 20);
    label->show();
    const int height = label->geometry().bottom() + 1 + 20;
    strip->setFixedHeight(height);
    // The strip's height includes its frame, so the canvas gets what is left inside: 67 with a
    // frame of 1 leaves 65.
    if (auto *box = qobject_cast<ScrollBox *>(strip))
        box->canvas()->resize(box->viewport()->width(), height - 2 * box->frameWidth());
    return label;
}

}  // namespace provka
