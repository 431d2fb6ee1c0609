/*
 * Turns answer fields into "name=value" lines and puts saved values back into the fields and
 * controls. CollectAnswerLines walks the lists in kCollectOrder, and CollectType takes the shown
 * or the stored slots of each view by its kind. RestoreAnswer finds a view's line under the same
 * AnswerLineName, selects or fills its controls and then writes the slots. Both directions must
 * run with the same disrupt flag, because it decides whether the letters in a value are stored or
 * displayed ones.
 */
#include "provka/paper/model/answer_lines.h"

#include "provka/core/exam_record.h"
#include "provka/paper/model/text_rules.h"

namespace provka {

namespace {

// The position is the distance from 'A', or -1 when the view has no such position. With four
// positions 'D' gives 3, while 'E' and any character below 'A' give -1.
int PositionOfLetter(QChar c, int positions)
{
    const int p = c.unicode() - u'A';
    return p >= 0 && p < kMaxOptions && p < positions ? p : -1;
}

// The result selects the "A" or "B" prefix for writing and for looking up, so a kind moved from
// one group to the other no longer finds its saved lines.
bool IsTextAnswer(const AnswerFields &f)
{
    return f.kind == ViewKind::JianDa || f.kind == ViewKind::TianKong ||
           (f.kind == ViewKind::AnLi && f.flagTX == QLatin1String("4"));
}

QString Line(const AnswerFields &f, const QString &value)
{
    return AnswerLineName(f) + QLatin1Char('=') + value;
}

// Stored letters join in display order, so positions 0 and 1 holding "C" and "A" give "CA" and
// need sorting. Shown letters follow the positions already.
QString ChoiceValue(const AnswerFields &f, bool disrupt)
{
    return disrupt ? SortLetters(f.storedChoice()) : f.shownChoice();
}

void CollectType(const AnswerLists &lists, int code, bool disrupt, QStringList &target)
{
    for (const AnswerFields *f : lists[TypeIndex(code)]) {
        switch (f->kind) {
        case ViewKind::DanXuan:
        case ViewKind::PanDuan:
            // The shown letter decides whether the question counts as answered, even when the
            // stored letter is what gets written.
            if (!f->shown[0].isEmpty())
                target.append(Line(*f, disrupt ? f->stored[0] : f->shown[0]));
            break;
        case ViewKind::DuoXuan:
            if (!(disrupt ? f->storedChoice() : f->shownChoice()).isEmpty())
                target.append(Line(*f, ChoiceValue(*f, disrupt)));
            break;
        case ViewKind::TianKong: {
            // All twelve blanks are joined, so an untouched question still gets a line, made of
            // eleven "^". A typed "^" was widened by blankChanged, which keeps the separators
            // unambiguous.
            QStringList pieces;
            for (const QString &s : f->shown)
                pieces.append(s);
            target.append(Line(*f, pieces.join(u'^')));
            break;
        }
        case ViewKind::JianDa:
            // An empty essay is written too, unlike an empty choice.
            target.append(Line(*f, f->shown[0]));
            break;
        case ViewKind::AnLi: {
            if (f->flagTX == QLatin1String("0"))
                break;
            const QString joined = disrupt ? f->storedChoice() : f->shownChoice();
            // A case essay is text, so it is neither sorted, which would scramble it, nor dropped
            // when empty.
            if (f->flagTX == QLatin1String("4"))
                target.append(Line(*f, joined));
            else if (!joined.isEmpty())
                target.append(Line(*f, disrupt ? SortLetters(joined) : joined));
            break;
        }
        }
    }
}

// The value must not be empty, because its first character is read without a check; RestoreAnswer
// tests this before each call.
void RestoreSingle(AnswerFields &f, const QString &value, bool disrupt, AnswerControls &controls)
{
    const int positions = controls.positionCount();
    if (!disrupt) {
        const int p = PositionOfLetter(value.at(0), positions);
        if (p >= 0)
            controls.select(p);
        // Selecting a control fires the view's own action, so the slot is written afterwards and
        // ends up with the saved value.
        f.shown[0] = value;
        return;
    }
    const QString first = value.left(1);
    // The saved letter is looked up among the hidden letters. If "C" was saved and position 2 now
    // holds it, position 2 is selected, shown[0] gets that position's letter and stored[0] keeps
    // "C".
    for (int p = 0; p < positions; ++p) {
        if (controls.storedLetter(p) == first) {
            controls.select(p);
            f.shown[0] = QuestionData::PositionLetter(p);
        }
    }
    f.stored[0] = value;
}

// Each letter goes to the slot of its own position, so the order of letters in the value does not
// matter. Without disrupt, "AC" fills shown[0] and shown[2]. A letter that no position has is
// skipped, and an empty value changes nothing.
void RestoreMultiple(AnswerFields &f, const QString &value, bool disrupt, AnswerControls &controls)
{
    const int positions = controls.positionCount();
    for (QChar c : value) {
        if (!disrupt) {
            const int p = PositionOfLetter(c, positions);
            if (p >= 0) {
                controls.select(p);
                f.shown[p] = QString(c);
            }
            continue;
        }
        for (int p = 0; p < positions; ++p) {
            if (controls.storedLetter(p) == QString(c)) {
                controls.select(p);
                f.stored[p] = QString(c);
                f.shown[p] = QuestionData::PositionLetter(p);
            }
        }
    }
}

// Starts at 1 because slot 0 holds the value just restored. Collecting joins the option slots, so
// a leftover letter would be appended to the answer.
void ClearCaseSlots(std::array<QString, kMaxBlanks> &values)
{
    for (int k = 1; k < kMaxOptions; ++k)
        values[k].clear();
}

}  // namespace

QString AnswerHeaderLine(const TExamVO &record)
{
    return QStringList{record.getStuID(), record.getCollegeId(), record.getExamId(), record.getPaperId(),
                       record.getStuExamInfoId(), record.getSecondsReamain()}
        .join(u'|');
}

void CollectAnswerLines(const AnswerLists &lists, bool disrupt, QStringList &target)
{
    for (int code : kCollectOrder)
        CollectType(lists, code, disrupt, target);
}

QString AnswerStringText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString AnswerLineName(const AnswerFields &fields)
{
    return (IsTextAnswer(fields) ? QStringLiteral("B") : QStringLiteral("A")) + fields.questionId;
}

// Only the first "=" separates, so "B12=a=b" has the value "a=b". A line without "=" is passed
// over. An empty value is still a find, which callers can tell from a missing line.
std::optional<QString> FindAnswerValue(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}

void RestoreAnswer(AnswerFields &f, const QStringList &lines, bool disrupt, AnswerControls &controls)
{
    if (f.kind == ViewKind::AnLi && f.flagTX == QLatin1String("0"))
        return;
    const std::optional<QString> found = FindAnswerValue(lines, AnswerLineName(f));
    if (!found)
        return;
    const QString &value = *found;
    switch (f.kind) {
    case ViewKind::DanXuan:
    case ViewKind::PanDuan:
        if (!value.isEmpty())
            RestoreSingle(f, value, disrupt, controls);
        break;
    case ViewKind::DuoXuan:
        RestoreMultiple(f, value, disrupt, controls);
        break;
    case ViewKind::JianDa:
        if (!value.isEmpty()) {
            controls.setEssayText(value);
            f.shown[0] = value;
        }
        break;
    case ViewKind::TianKong: {
        const QStringList pieces = SplitByText(value, QStringLiteral("^"));
        // A value of nothing but separators means no blank was filled in, and the controls are
        // then left alone. One filled piece is enough to set all the blanks, including the empty
        // ones.
        bool any = false;
        for (const QString &piece : pieces)
            any = any || !piece.isEmpty();
        if (!any)
            break;
        // A value written by CollectAnswerLines has twelve pieces; missing
        // pieces of a shorter one count as empty.
        for (int k = 0; k < kMaxBlanks; ++k) {
            controls.setBlankText(k, pieces.value(k));
            f.shown[k] = pieces.value(k);
        }
        break;
    }
    case ViewKind::AnLi:
        if (f.flagTX == QLatin1String("4")) {
            controls.setEssayText(value);
            // The text goes into both sets because collecting reads either of them, depending on
            // disrupt. The other option slots are cleared, since they would be joined to the text.
            f.shown[0] = value;
            f.stored[0] = value;
            ClearCaseSlots(f.shown);
            ClearCaseSlots(f.stored);
        } else if (f.flagTX == QLatin1String("2")) {
            RestoreMultiple(f, value, disrupt, controls);
        } else if ((f.flagTX == QLatin1String("1") || f.flagTX == QLatin1String("3")) && !value.isEmpty()) {
            RestoreSingle(f, value, disrupt, controls);
            // Only the set that the saved letter belongs to is overwritten. With disrupt, shown[0]
            // keeps the position letter set by RestoreSingle, which is the one judging compares.
            auto &values = disrupt ? f.stored : f.shown;
            values[0] = value;
            ClearCaseSlots(values);
        }
        break;
    }
}

}  // namespace provka
