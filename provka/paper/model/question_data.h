#pragma once
// One question line read for its view: identifier, answers in both
// letterings, score, stem, pictures, analysis and the options in displayed
// order.
#include "provka/paper/model/question_types.h"

#include <QString>
#include <QStringList>
#include <array>

namespace provka {

constexpr int kMaxOptions = 7;   // positions A to G
constexpr int kMaxBlanks = 12;   // boxes (1) to (12)

// Question-line fields.
enum QuestionField : int {
    kFieldId = 0,
    kFieldType = 1,
    kFieldAnswer = 2,
    kFieldScore = 3,
    kFieldStem = 4,
    kFieldOptionA = 5,
    kFieldSubType = 12,
    kFieldStemImage = 13,
    kFieldBlankCount = 14,
    kFieldAnalysis = 15,
    kFieldOptionOrder = 16,
};

// The option shown at one displayed position.
struct OptionData {
    int field = 0;         // question-line field shown here
    QString storedLetter;  // part 0 of the option field: the hidden letter label
    QString text;          // part 1: the displayed text
    bool present = false;  // the position is shown
    bool isImage = false;  // image variant and the text begins with "<img"
};

// What the builders need for the choice inputs of a view.
enum class ChoiceInputs { None, Radio, Check };

struct BuildFlags {
    bool disrupt = false;       // disruptAnswer "1"
    bool images = false;        // ifImg "1": image variants
    int review = 0;             // integer value of ifSubmit; 1 = review
    bool showAnalysis = false;  // sfxsjx "1"
};

struct QuestionData {
    int typeCode = 0;
    ViewKind kind = ViewKind::DanXuan;
    QString questionId;    // field 0
    QString flagTX;        // case views: "0" material, "1", "2" (also for "6"), "3", "4"
    QString sjDaAn;        // trimmed field 2, stored letters
    QString jiemianDaAn;   // reference answer in displayed letters
    QString referenceText; // field 2 as written (essay and blank reference box)
    QString scoreText;     // field 3 as written
    QString stemText;      // "、" + stem + "  [" + score + "分]" + ten blanks
    QString stemImage;     // field 13 (only where the builder handles pictures)
    QString analysis;      // field 15
    int blankCount = 0;    // field 14 for fill-in-the-blank, 0 to 12
    int positions = 0;     // option positions the view has (7, or 2 for true/false)
    ChoiceInputs inputs = ChoiceInputs::None;
    std::array<OptionData, kMaxOptions> options;

    bool isMaterial() const { return kind == ViewKind::AnLi && flagTX == QLatin1String("0"); }
    bool isEssay() const { return kind == ViewKind::JianDa || (kind == ViewKind::AnLi && flagTX == QLatin1String("4")); }
    bool isMultiple() const { return inputs == ChoiceInputs::Check; }
    // The displayed letter of a position: "A" .. "G".
    static QString PositionLetter(int position);
    // " A、" .. " G、" + text.
    QString optionCaption(int position) const;
};

// The displayed-position -> field table of a choice question: stored order
// (A -> 5 .. G -> 11), or with `disrupt` the letters of field 16 in turn (at
// most `positions` of them). A position without an order letter, or whose
// letter lies outside "A" to "G", keeps the stored order.
std::array<int, kMaxOptions> OptionFields(const QString &optionOrder, bool disrupt, int positions);

// Reads one question line of the given type. Throws PaperError when a
// number the view needs (blank count) is not an integer.
QuestionData ReadQuestion(const QString &line, int typeCode, const BuildFlags &flags);
QuestionData ReadQuestionFields(const QStringList &fields, int typeCode, const BuildFlags &flags);

}  // namespace provka
