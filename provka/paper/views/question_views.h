#pragma once
// The six question views. Each adds its inputs to the common controls and
// wires them to its answer fields; the builders place them.
//
//   TDanXuanFra   single choice           rbA .. rbG
//   TDuoXuanFra   multiple / indefinite   chkA .. chkG
//   TPanDuanFra   true/false              rbA, rbB
//   TJianDaFra    essay                   mmoA (at most 40000 characters, "答:")
//   TTianKongFra  fill-in-the-blank       mmo1 .. mmoN (at most 2000 each), lbl1 .. lblN
//   TAnLiFra      case analysis           by flag_TX: rbA.., chkA.., rbA/rbB or mmoA
#include "provka/paper/views/question_fra.h"

namespace provka {

class TDanXuanFra : public QuestionFra {
    Q_OBJECT
public:
    TDanXuanFra(const QuestionData &question, QWidget *area);
    QString SingleDanXuanDaAnStr() const { return answer.shown[0]; }
    QString DanXuanDaAnStr_Sj() const { return answer.stored[0]; }
};

class TDuoXuanFra : public QuestionFra {
    Q_OBJECT
public:
    TDuoXuanFra(const QuestionData &question, QWidget *area);
    QString SingDuoXuanDaAn(int slot) const { return answer.shown[slot]; }
    QString DuoXuanDaAn_Sj(int slot) const { return answer.stored[slot]; }
};

class TPanDuanFra : public QuestionFra {
    Q_OBJECT
public:
    TPanDuanFra(const QuestionData &question, QWidget *area);
    QString SinglePanDuanDaAnStr() const { return answer.shown[0]; }
    QString PanDuanDaAnStr_Sj() const { return answer.stored[0]; }
};

class TJianDaFra : public QuestionFra {
    Q_OBJECT
public:
    TJianDaFra(const QuestionData &question, QWidget *area);
    QString SingleJianDaDaAn() const { return answer.shown[0]; }
};

class TTianKongFra : public QuestionFra {
    Q_OBJECT
public:
    TTianKongFra(const QuestionData &question, QWidget *area);
    QString SingleTianKongDaAn(int slot) const { return answer.shown[slot]; }
    std::array<QLabel *, kMaxBlanks> numberLabels{};  // lbl1 .. lbl12
};

class TAnLiFra : public QuestionFra {
    Q_OBJECT
public:
    TAnLiFra(const QuestionData &question, QWidget *area);
    QString SingAnLiDaAn(int slot) const { return answer.shown[slot]; }
    QString AnLiDaAn_Sj(int slot) const { return answer.stored[slot]; }
};

// Makes the view of a question's kind.
QuestionFra *CreateQuestionView(const QuestionData &question, QWidget *area);

}  // namespace provka
