#pragma once
// The base of the six question views: the controls every view has (stem,
// answer label, hidden score, measuring and letter labels, picture panels,
// analysis and reference boxes), its answer fields and the question it
// shows. The view classes add their inputs and actions; the builders place
// everything.
#include "provka/paper/model/answer_lines.h"
#include "provka/paper/model/question_data.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>

class QAbstractButton;
class QLabel;

namespace provka {

class AnswerBox;
class PicturePanel;
class Tfrm1;

class QuestionFra : public QWidget, public AnswerControls {
    Q_OBJECT
public:
    QuestionFra(const QuestionData &question, QWidget *area);
    // Closes the viewers this view opened; they go away once the event
    // loop is back where they were shown.
    ~QuestionFra() override;

    const QuestionData &question() const { return m_question; }
    ViewKind kind() const { return m_question.kind; }
    int typeCode() const { return m_question.typeCode; }
    QString QuestionID() const { return m_question.questionId; }
    QString Sj_DaAn() const { return m_question.sjDaAn; }
    QString jiemian_DaAn() const { return m_question.jiemianDaAn; }
    QString flag_TX() const { return m_question.flagTX; }
    bool isMaterial() const { return m_question.isMaterial(); }
    // The paper-wide number its stem carries (0 for case material).
    int questionNumber() const;
    // "第6题": how a screen reader names the question's controls.
    QString questionName() const;
    // Its keyboard stops in reading order: the stem picture's "原图", each
    // option followed by its picture's "原图", the essay box, the blanks.
    QList<QWidget *> tabStops() const;

    // The answer fields the actions change (see AnswerFields for the slots).
    AnswerFields answer;

    QLabel *lblTiGan;
    QLabel *lblDaAn;
    QLabel *lblFenZhi;
    QLabel *lblTemp;
    std::array<QLabel *, kMaxOptions> letterLabels{};  // lblA .. lblG (choice views)
    QLabel *lblstjx = nullptr;                         // review analysis
    QLabel *lbltgtp = nullptr;                         // "（题干图片）"
    PicturePanel *pnlTiGan = nullptr;
    std::array<PicturePanel *, kMaxOptions> optionPanels{};  // pnlA .. pnlG
    AnswerBox *mmoDaAn = nullptr;                      // review reference box

    // Option controls (rbA.. or chkA..), by displayed position; null where
    // the view has none.
    std::array<QAbstractButton *, kMaxOptions> optionButtons{};
    // The essay box (mmoA) and the blank boxes (mmo1..), where the view has them.
    AnswerBox *essayBox = nullptr;
    std::array<AnswerBox *, kMaxBlanks> blankBoxes{};

    // Makes the stem picture panel (once) and its caption label.
    PicturePanel *stemPanel();
    PicturePanel *optionPanel(int position);
    QLabel *analysisLabel();
    AnswerBox *referenceBox(int maxLength);

    // Opens the viewer on `hint`; modal or not.
    void openViewer(const QString &hint, bool modal);

    // AnswerControls: what restoring sets.
    int positionCount() const override { return m_question.positions; }
    QString storedLetter(int position) const override;
    void select(int position) override;
    void setEssayText(const QString &text) override;
    void setBlankText(int index, const QString &text) override;

signals:
    // A viewer was opened (before a modal one starts its own event loop).
    void viewerOpened(Tfrm1 *viewer);

protected:
    // Radio buttons or check boxes for every option position, wired to the
    // choose / tick actions.
    void createOptionButtons(ChoiceInputs inputs);
    void createEssayBox(int maxLength);

private:
    QuestionData m_question;
    QList<QPointer<Tfrm1>> m_viewers;
};

}  // namespace provka
