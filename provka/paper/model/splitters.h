#pragma once
// The three splitting rules of the paper text. Each rule is part of the
// format the exam service writes, so each is kept exactly:
//
// - the exam information line: items end at "|", carriage return and line
//   feed; empty items are dropped; a single or double quote opens a stretch
//   that ends at the same quote character, inside which nothing separates
//   (the quotes stay in the item);
// - question lines: split at every "|", empty fields kept; quotes mean
//   nothing there, so a stem or reference answer that begins with a double
//   quote (common in Chinese papers: "三违"是指…) stays one field;
// - option fields, and the type field read when the lines are sorted by
//   type: a strict delimited list. Every delimiter ends a field and empty
//   fields are kept; a field that starts with the double quote is a quoted
//   field: its text runs to the next lone double quote, a doubled double
//   quote inside stands for one, and the quotes are removed. Text that
//   follows a closing quote before the next delimiter forms a field of its
//   own. A trailing delimiter gives an empty last field; an empty text gives
//   no field at all.
#include <QChar>
#include <QString>
#include <QStringList>

namespace provka {

QStringList SplitHeaderItems(const QString &header);

QStringList SplitDelimited(const QString &text, QChar delimiter, QChar quote);

// Fields of a question line, as every reader of a question takes them:
// plain split at "|".
QStringList SplitQuestionLine(const QString &line);
// The same line as the sorting by type reads it ("|", double quote).
inline QStringList SplitLineForSorting(const QString &line) { return SplitDelimited(line, u'|', u'"'); }
// Parts of an option field ("_", double quote): stored letter, text, rest.
inline QStringList SplitOptionField(const QString &field) { return SplitDelimited(field, u'_', u'"'); }

}  // namespace provka
