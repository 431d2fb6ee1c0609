#pragma once
// The paper of the main exam window in one object: what the wait window
// and the main window call to build it, answer it, save and restore its
// answers, judge it and let it go.
//
//   build(paper lines, record, progress)      ShowExamTitle, SplitPaperLines,
//                                             BuildSections, BuildNavigationButtons
//   answerLines(record) / answerString(record) header + answer lines (CR LF)
//   restoreAnswers(answer file lines, record, progress)  then CheckAnswers once
//   checkAnswers()                            every second while answering
//   markPaper(ifSee) / scorePaper()           review verdicts / silent score
//   disableViews(), release()
#include "provka/paper/model/paper_progress.h"
#include "provka/paper/views/paper_views.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QLabel>

namespace provka {

class NavigationPanel;
class ScrollBox;
class TExamVO;

class ExamPaper : public QObject {
    Q_OBJECT
public:
    // The three areas of the main window: the question area
    // (`scrlbxShiTi`), the navigation area (`scrlbxButton`) and the title
    // strip (`scrlbxPaperExamInfo`, may be null).
    ExamPaper(ScrollBox *questionArea, ScrollBox *buttonArea, QWidget *titleStrip, QObject *parent = nullptr);
    ~ExamPaper() override;

    // Builds the paper from the reply's paper lines (line 0 the exam
    // information line). Releases an earlier build first. Throws PaperError
    // on a malformed paper (the caller reports "DERROR_0004|系统生成试卷异常！").
    void build(const QStringList &paperLines, const TExamVO &record, PaperProgress *progress = nullptr);

    // The answer header line followed by the answer lines.
    QStringList answerLines(const TExamVO &record) const;
    QString answerString(const TExamVO &record) const;

    // Restores saved answers and sets the navigation pictures.
    void restoreAnswers(const QStringList &answers, const TExamVO &record, PaperProgress *progress = nullptr);

    void checkAnswers();
    QString markPaper(const QString &ifSee);
    QString scorePaper() const;
    void disableViews();
    void release();

    const PaperViews &views() const { return m_views; }
    NavigationPanel *navigation() const { return m_navigation; }
    ScrollBox *questionArea() const { return m_questionArea; }
    QLabel *titleLabel() const { return m_title; }

private:
    QPointer<ScrollBox> m_questionArea;
    QPointer<ScrollBox> m_buttonArea;
    QPointer<QWidget> m_titleStrip;
    QPointer<QLabel> m_title;
    PaperViews m_views;
    NavigationPanel *m_navigation;
};

}  // namespace provka
