#pragma once
// Small text rules of the paper: trimming, splitting by a separator text,
// letter sorting, numerals, option fields and score numbers.
#include <QString>
#include <QStringList>

namespace provka {

// Removes leading and trailing characters up to U+0020 (blanks and control
// characters); other white space, such as the ideographic space, stays.
QString TrimBlanks(const QString &text);

// Splits at every occurrence of `separator`, keeping empty pieces. An empty
// text gives an empty list; otherwise the piece after the last separator is
// always added ("a|" gives "a" and "").
QStringList SplitByText(const QString &text, const QString &separator);

// The characters of the text sorted ascending by character code.
QString SortLetters(const QString &text);

// 1..9 -> "一" .. "九". Larger numbers go on in the same numerals ("十",
// "十一", .. "九十九"); zero, negatives and 100 upwards give an empty text.
QString ChineseNumeral(int n);
// 1..10 -> "(一)" .. "(十)", larger numbers as ChineseNumeral in "(" ")".
QString ParenNumeral(int n);

// "A" -> 5 .. "G" -> 11: the question-line field of a stored option letter;
// 0 for anything else.
int OptionFieldOfLetter(const QString &letter);

// A score text as a number: a decimal with ".", blanks around it allowed.
// Anything else throws PaperError.
double ParseScore(const QString &text);
// The shortest decimal form of a score: 10 -> "10", 4.5 -> "4.5",
// 0.1 + 0.2 -> "0.3" (fifteen significant digits).
QString FormatScore(double value);

}  // namespace provka
