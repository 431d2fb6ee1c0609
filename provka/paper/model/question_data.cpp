/*
 * Turns one question line into the data its view is built from. ReadQuestion splits the line and
 * hands the fields to ReadQuestionFields, which fixes the kind, then the input type and the number
 * of positions. ReadOptions needs those two values to place the stored options, and
 * ResolveDisplayedAnswer must come last because it looks up the reference answer among the letters
 * already placed. No state is kept between calls.
 */
#include "provka/paper/model/question_data.h"

#include "provka/paper/model/paper_error.h"
#include "provka/paper/model/splitters.h"
#include "provka/paper/model/text_rules.h"

#include <algorithm>

namespace provka {

namespace {

const QString kTenBlanks = QStringLiteral("          ");

// Number of leading positions shown even when their option field is empty: two for true/false,
// four for tick boxes, three for other radio questions. Later positions appear only when their
// field has text.
int AlwaysShown(ChoiceInputs inputs, int positions)
{
    if (positions == 2)
        return 2;
    return inputs == ChoiceInputs::Check ? 4 : 3;
}

// flag_TX of a case line: "0" for the material (empty sub-type), "2" for
// indefinite choice, otherwise the sub-type as written.
QString CaseFlag(const QString &subType)
{
    if (subType.isEmpty())
        return QStringLiteral("0");
    if (subType == QLatin1String("6"))
        return QStringLiteral("2");
    return subType;
}

void ReadOptions(QuestionData &q, const QStringList &f, const BuildFlags &flags)
{
    // With disrupt and the order "CABD", position 0 takes field 7, the place of stored C, and
    // position 1 takes field 5.
    const auto order = OptionFields(f.value(kFieldOptionOrder), flags.disrupt, q.positions);
    const int always = AlwaysShown(q.inputs, q.positions);
    for (int p = 0; p < q.positions; ++p) {
        OptionData &o = q.options[p];
        o.field = order[p];
        const QString field = f.value(o.field);
        const QStringList parts = SplitOptionField(field);
        // An empty option field splits into no parts, so value() yields an empty letter and text
        // instead of failing.
        o.storedLetter = parts.value(0);
        o.text = parts.value(1);
        o.present = p < always || !field.isEmpty();
        o.isImage = flags.images && o.text.left(4) == QLatin1String("<img");
    }
}

// Searches by the letter label inside the option, not by field number. The first match wins, and a
// letter that no position carries gives an empty string.
QString DisplayedLetterOf(const QuestionData &q, const QString &stored)
{
    for (int p = 0; p < q.positions; ++p)
        if (q.options[p].storedLetter == stored)
            return QuestionData::PositionLetter(p);
    return {};
}

void ResolveDisplayedAnswer(QuestionData &q, bool disrupt)
{
    if (!disrupt || q.inputs == ChoiceInputs::None) {
        q.jiemianDaAn = q.sjDaAn;
        return;
    }
    // Absent options have an empty stored letter, so an empty answer looked up below would match
    // the first of them and name a position.
    if (q.sjDaAn.isEmpty())
        return;
    if (q.inputs == ChoiceInputs::Radio) {
        q.jiemianDaAn = DisplayedLetterOf(q, q.sjDaAn);
        return;
    }
    // Each stored letter is translated on its own, which can break the order: "BD" under the order
    // "DCBA" becomes "CA", hence the call to SortLetters. Letters without a position add nothing.
    QString shown;
    for (QChar c : q.sjDaAn)
        shown += DisplayedLetterOf(q, QString(c));
    q.jiemianDaAn = SortLetters(shown);
}

}  // namespace

QString QuestionData::PositionLetter(int position)
{
    return QString(QChar(u'A' + position));
}

QString QuestionData::optionCaption(int position) const
{
    return QStringLiteral(" ") + PositionLetter(position) + QStringLiteral("、") + options[position].text;
}

std::array<int, kMaxOptions> OptionFields(const QString &optionOrder, bool disrupt, int positions)
{
    std::array<int, kMaxOptions> fields{};
    for (int p = 0; p < kMaxOptions; ++p)
        fields[p] = kFieldOptionA + p;
    if (!disrupt)
        return fields;
    // Reads no more letters than the question has positions, so a true/false question takes at
    // most two. With "CAB" and seven positions the table is 7, 5, 6, 8, 9, 10, 11.
    const int used = int(std::min<qsizetype>(optionOrder.size(), std::min(positions, kMaxOptions)));
    for (int p = 0; p < used; ++p) {
        const int field = OptionFieldOfLetter(optionOrder.mid(p, 1));
        if (field != 0)
            fields[p] = field;
    }
    return fields;
}

QuestionData ReadQuestion(const QString &line, int typeCode, const BuildFlags &flags)
{
    return ReadQuestionFields(SplitQuestionLine(line), typeCode, flags);
}

// Missing fields read as empty text through value(), so a short line is accepted except where the
// blank count is needed.
QuestionData ReadQuestionFields(const QStringList &f, int typeCode, const BuildFlags &flags)
{
    QuestionData q;
    q.typeCode = typeCode;
    q.kind = ViewKindOfType(typeCode);
    q.questionId = f.value(kFieldId);
    q.referenceText = f.value(kFieldAnswer);
    q.sjDaAn = TrimBlanks(q.referenceText);
    q.scoreText = f.value(kFieldScore);
    q.analysis = f.value(kFieldAnalysis);
    const QString stem = TrimBlanks(f.value(kFieldStem)) + QStringLiteral("  [") +
                         TrimBlanks(q.scoreText) + QStringLiteral("分]") + kTenBlanks;

    // Essay and fill-in-the-blank builders always handle the stem picture;
    // the others only in their image variants.
    const bool stemPictures = flags.images || q.kind == ViewKind::JianDa || q.kind == ViewKind::TianKong;
    if (stemPictures)
        q.stemImage = f.value(kFieldStemImage);

    switch (q.kind) {
    case ViewKind::DanXuan:
        q.inputs = ChoiceInputs::Radio;
        q.positions = kMaxOptions;
        break;
    case ViewKind::DuoXuan:
        q.inputs = ChoiceInputs::Check;
        q.positions = kMaxOptions;
        break;
    case ViewKind::PanDuan:
        q.inputs = ChoiceInputs::Radio;
        q.positions = 2;
        break;
    case ViewKind::JianDa:
        break;
    case ViewKind::TianKong: {
        const QString count = TrimBlanks(f.value(kFieldBlankCount));
        bool ok = false;
        // An absent or empty count also fails to convert and throws. Numbers out of range do not:
        // 15 becomes 12 and -1 becomes 0.
        const int n = count.toInt(&ok);
        if (!ok)
            throw PaperError(QStringLiteral("'%1' is not a valid integer value").arg(count));
        q.blankCount = std::clamp(n, 0, kMaxBlanks);
        break;
    }
    case ViewKind::AnLi:
        // The sub-type decides the inputs. Material, "4" and other values keep ChoiceInputs::None,
        // so their options are not read.
        q.flagTX = CaseFlag(f.value(kFieldSubType));
        if (q.flagTX == QLatin1String("1")) {
            q.inputs = ChoiceInputs::Radio;
            q.positions = kMaxOptions;
        } else if (q.flagTX == QLatin1String("2")) {
            q.inputs = ChoiceInputs::Check;
            q.positions = kMaxOptions;
        } else if (q.flagTX == QLatin1String("3")) {
            q.inputs = ChoiceInputs::Radio;
            q.positions = 2;
        }
        break;
    }
    // isMaterial() depends on kind and flagTX, so this has to follow the switch. Material gets no
    // leading "、".
    q.stemText = q.isMaterial() ? stem : QStringLiteral("、") + stem;
    if (q.inputs != ChoiceInputs::None)
        ReadOptions(q, f, flags);
    ResolveDisplayedAnswer(q, flags.disrupt);
    return q;
}

}  // namespace provka
