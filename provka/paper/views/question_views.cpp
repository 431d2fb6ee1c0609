/*
 * Turns a question into the view that can answer it. CreateQuestionView picks a class by the
 * question's kind; the base constructor runs first, then the derived one adds choice buttons, an
 * essay box or numbered blanks. Text typed into a blank goes straight to the base's answer fields.
 */
#include "provka/paper/views/question_views.h"

#include "provka/paper/views/answer_boxes.h"

#include <QLabel>

namespace provka {

TDanXuanFra::TDanXuanFra(const QuestionData &question, QWidget *area) : QuestionFra(question, area)
{
    createOptionButtons(ChoiceInputs::Radio);
}

TDuoXuanFra::TDuoXuanFra(const QuestionData &question, QWidget *area) : QuestionFra(question, area)
{
    createOptionButtons(ChoiceInputs::Check);
}

TPanDuanFra::TPanDuanFra(const QuestionData &question, QWidget *area) : QuestionFra(question, area)
{
    createOptionButtons(ChoiceInputs::Radio);
}

TJianDaFra::TJianDaFra(const QuestionData &question, QWidget *area) : QuestionFra(question, area)
{
    createEssayBox(40000);
}

TTianKongFra::TTianKongFra(const QuestionData &question, QWidget *area) : QuestionFra(question, area)
{
    // blankCount must not exceed kMaxBlanks, the size of both arrays filled here. Index 0 becomes
    // label "(1)", lbl1 and mmo1.
    for (int k = 0; k < question.blankCount; ++k) {
        const QString number = QString::number(k + 1);
        auto *label = new QLabel(QStringLiteral("(") + number + QStringLiteral(")"), this);
        label->setObjectName(QStringLiteral("lbl") + number);
        label->setTextFormat(Qt::PlainText);
        numberLabels[k] = label;
        auto *box = new AnswerBox(2000, this);
        box->setObjectName(QStringLiteral("mmo") + number);
        box->setAccessibleName(questionName() + QStringLiteral(" 填空(") + number + QStringLiteral(")"));
        box->setAccessibleDescription(question.stemText);
        // k is captured by value because the handler runs after the loop has ended, and each box
        // must keep its own zero-based slot.
        connect(box, &AnswerBox::memoChanged, this, [this, k](const QString &text) { answer.blankChanged(k, text); });
        blankBoxes[k] = box;
    }
}

TAnLiFra::TAnLiFra(const QuestionData &question, QWidget *area) : QuestionFra(question, area)
{
    // A case view that takes neither choices nor an essay matches no branch and gets no input
    // controls.
    if (question.inputs != ChoiceInputs::None)
        createOptionButtons(question.inputs);
    else if (question.isEssay())
        createEssayBox(10000);
}

QuestionFra *CreateQuestionView(const QuestionData &question, QWidget *area)
{
    switch (question.kind) {
    case ViewKind::DanXuan: return new TDanXuanFra(question, area);
    case ViewKind::DuoXuan: return new TDuoXuanFra(question, area);
    case ViewKind::PanDuan: return new TPanDuanFra(question, area);
    case ViewKind::JianDa: return new TJianDaFra(question, area);
    case ViewKind::TianKong: return new TTianKongFra(question, area);
    case ViewKind::AnLi: return new TAnLiFra(question, area);
    }
    // Reached only when kind holds a value outside the cases above; the caller then gets null.
    return nullptr;
}

}  // namespace provka
