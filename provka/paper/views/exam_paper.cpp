/*
 * Runs one paper from its lines to its score: build splits the lines, creates the views and then
 * the navigation buttons, and the other calls hand those views to the functions that collect,
 * restore, mark or score. m_views is the shared state, which the navigation panel reads through a
 * pointer it got in the constructor. Buttons are therefore built after the views and released
 * before them.
 */
#include "provka/paper/views/exam_paper.h"

#include "provka/core/exam_record.h"
#include "provka/paper/model/answer_lines.h"
#include "provka/paper/views/navigation_panel.h"
#include "provka/paper/views/paper_answers.h"
#include "provka/paper/views/paper_judging.h"
#include "provka/paper/views/paper_sections.h"
#include "provka/paper/views/scroll_box.h"

#include <QLabel>

#include <algorithm>

namespace provka {

ExamPaper::ExamPaper(ScrollBox *questionArea, ScrollBox *buttonArea, QWidget *titleStrip, QObject *parent)
    : QObject(parent),
      m_questionArea(questionArea),
      m_buttonArea(buttonArea),
      m_titleStrip(titleStrip),
      m_navigation(new NavigationPanel(&m_views, questionArea, this))
{
}

ExamPaper::~ExamPaper()
{
    // The panel is a child object, deleted only in QObject's destructor, after m_views is gone.
    // Releasing here clears it while the views it points to still exist.
    release();
}

void ExamPaper::build(const QStringList &paperLines, const TExamVO &record, PaperProgress *progress)
{
    release();
    if (m_titleStrip)
        m_title = ShowExamTitle(record, m_titleStrip);
    const PaperLines lines = SplitPaperLines(paperLines, progress);
    m_views = BuildSections(lines.byType, m_questionArea, record, progress);
    // Without a button area the panel stays empty, and checkAnswers has no buttons to update.
    if (m_buttonArea) {
        m_navigation->BuildNavigationButtons(m_buttonArea, record);
        // The question buttons right after their area in the Tab order,
        // before the title and the paper, as they are read.
        // (In the order of their numbers, which is the paper's.)
        QList<NavigationButton *> buttons = m_navigation->allButtons();
        // allButtons lists them by type, which need not be the section order. Comparing captions
        // as numbers puts 9 before 10, which comparing text would not.
        std::stable_sort(buttons.begin(), buttons.end(), [](const NavigationButton *a, const NavigationButton *b) {
            return a->text().toInt() < b->text().toInt();
        });
        QWidget *previous = m_buttonArea;
        for (NavigationButton *button : std::as_const(buttons)) {
            // Each call links one pair, so `previous` has to move along to form a single chain
            // from the area through the last button.
            QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
}

QStringList ExamPaper::answerLines(const TExamVO &record) const
{
    QStringList lines = {AnswerHeaderLine(record)};
    CollectAnswers(m_views, record.getDisruptAnswer(), lines);
    return lines;
}

QString ExamPaper::answerString(const TExamVO &record) const
{
    return AnswerStringText(answerLines(record));
}

void ExamPaper::restoreAnswers(const QStringList &answers, const TExamVO &record, PaperProgress *progress)
{
    RestoreAnswers(answers, m_questionArea, record.getDisruptAnswer(), progress);
    checkAnswers();
}

void ExamPaper::checkAnswers()
{
    m_navigation->CheckAnswers();
}

QString ExamPaper::markPaper(const QString &ifSee)
{
    return MarkPaper(m_views, ifSee);
}

QString ExamPaper::scorePaper() const
{
    return ScorePaper(m_views);
}

void ExamPaper::disableViews()
{
    DisableViews(m_views);
}

void ExamPaper::release()
{
    m_navigation->release();
    m_views.release();
    // The pointer turns null when the label is deleted, here or together with its strip, so a
    // repeated release or one before the first build deletes nothing.
    delete m_title.data();
}

}  // namespace provka
