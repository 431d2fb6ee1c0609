/*
 * Turns input from the answer controls into two parallel sets of slots, shown and stored. An
 * object starts from a question's identity, is updated by the input handlers and is then read
 * through the joined choices or the answered check. That check looks at the shown slots alone, and
 * some handlers leave the stored ones untouched.
 */
#include "provka/paper/model/answer_fields.h"

namespace provka {

const QString kEssayPrefix = QStringLiteral("答:");

AnswerFields AnswerFields::For(const QuestionData &question)
{
    AnswerFields fields;
    fields.kind = question.kind;
    fields.typeCode = question.typeCode;
    fields.questionId = question.questionId;
    fields.flagTX = question.flagTX;
    return fields;
}

void AnswerFields::choose(int position, const QString &storedLetter)
{
    shown[0] = QuestionData::PositionLetter(position);
    stored[0] = storedLetter;
    // Slots left from earlier ticks would otherwise be joined into the choice: with slot 2 still
    // filled, choosing position 0 would read as two letters.
    if (kind == ViewKind::AnLi) {
        for (int k = 1; k < kMaxOptions; ++k) {
            shown[k].clear();
            stored[k].clear();
        }
    }
}

void AnswerFields::tick(int position, bool ticked, const QString &storedLetter)
{
    if (position < 0 || position >= kMaxOptions)
        return;
    // Each option owns its slot, so ticking position 2 and then 0 still joins as 0, 2.
    shown[position] = ticked ? QuestionData::PositionLetter(position) : QString();
    stored[position] = ticked ? storedLetter : QString();
}

void AnswerFields::essayChanged(const QString &boxText)
{
    const QString text = EssayAnswerText(boxText);
    shown[0] = text;
    if (kind == ViewKind::AnLi) {
        stored[0] = text;
        for (int k = 1; k < kMaxOptions; ++k) {
            shown[k].clear();
            stored[k].clear();
        }
    }
}

void AnswerFields::blankChanged(int index, const QString &boxText)
{
    if (index >= 0 && index < kMaxBlanks)
        shown[index] = BlankAnswerText(boxText);
}

QString AnswerFields::shownChoice() const
{
    QString text;
    for (int k = 0; k < kMaxOptions; ++k)
        text += shown[k];
    return text;
}

// Joined in display order, not sorted: stored letters "C" and "A" at positions 0 and 1 give "CA".
QString AnswerFields::storedChoice() const
{
    QString text;
    for (int k = 0; k < kMaxOptions; ++k)
        text += stored[k];
    return text;
}

bool AnswerFields::answered() const
{
    switch (kind) {
    case ViewKind::DanXuan:
    case ViewKind::PanDuan:
    case ViewKind::JianDa:
        return !shown[0].isEmpty();
    case ViewKind::DuoXuan:
    case ViewKind::AnLi:
        return !shownChoice().isEmpty();
    case ViewKind::TianKong:
        for (const QString &s : shown)
            if (!s.isEmpty())
                return true;
        return false;
    }
    return false;
}

QString EssayAnswerText(const QString &boxText)
{
    QString text = boxText;
    // One character replaces one, so the length and all positions stay the same.
    return text.replace(u'$', QChar(0xFF04));
}

QString BlankAnswerText(const QString &boxText)
{
    QString text = boxText;
    return text.replace(u'^', QChar(0xFF3E));
}

QString EssayGuardedText(const QString &boxText)
{
    if (boxText.startsWith(kEssayPrefix))
        return boxText;
    // Restores a damaged prefix: "答abc" loses its first character and becomes "答:abc". An empty
    // box yields the bare prefix, and at most 1000 characters are kept after it.
    return kEssayPrefix + boxText.mid(1, 1000);
}

}  // namespace provka
