#pragma once
// The answer fields of one question view and the user actions that change
// them. Views keep one of these and call the actions from their controls;
// collecting, checking and judging read it.
//
// Slots, by view:
//   single choice, true/false: shown[0] = SingleDanXuanDaAnStr /
//     SinglePanDuanDaAnStr, stored[0] = DanXuanDaAnStr_Sj / PanDuanDaAnStr_Sj;
//   multiple and indefinite choice: shown[0..6] = SingDuoXuanDaAn,
//     stored[0..6] = DuoXuanDaAn_Sj;
//   essay: shown[0] = SingleJianDaDaAn;
//   fill-in-the-blank: shown[0..11] = SingleTianKongDaAn;
//   case analysis: shown[0..6] = SingAnLiDaAn, stored[0..6] = AnLiDaAn_Sj.
#include "provka/paper/model/question_data.h"

#include <QString>
#include <array>

namespace provka {

struct AnswerFields {
    ViewKind kind = ViewKind::DanXuan;
    int typeCode = 0;
    QString questionId;
    QString flagTX;  // case views
    std::array<QString, kMaxBlanks> shown;
    std::array<QString, kMaxBlanks> stored;

    static AnswerFields For(const QuestionData &question);

    // Radio button of `position` clicked (single choice, true/false, case).
    void choose(int position, const QString &storedLetter);
    // Check box of `position` ticked or unticked.
    void tick(int position, bool ticked, const QString &storedLetter);
    // Essay box changed (essay view or case essay): "$" -> "＄".
    void essayChanged(const QString &boxText);
    // Blank box `index` (0-based) changed: "^" -> "＾", the rest as typed.
    void blankChanged(int index, const QString &boxText);

    QString shownChoice() const;   // concatenation of shown[0..6]
    QString storedChoice() const;  // concatenation of stored[0..6]
    bool answered() const;         // what the navigation button shows
};

// The text rules of the answer boxes.
QString EssayAnswerText(const QString &boxText);   // "$" -> "＄"
QString BlankAnswerText(const QString &boxText);   // "^" -> "＾"
// The essay prefix guard: when the text does not begin with "答:", the text
// the box must get instead ("答:" + the text from its second character on,
// at most 1000 characters of it); otherwise the text itself.
QString EssayGuardedText(const QString &boxText);
extern const QString kEssayPrefix;  // "答:"

}  // namespace provka
