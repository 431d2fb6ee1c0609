#pragma once
// The characters an XML 1.0 document can carry: TAB, LF, CR, U+0020 to
// U+D7FF, U+E000 to U+FFFD and U+10000 upwards (a surrogate pair). Anything
// else (other control characters, a surrogate without its partner, U+FFFE,
// U+FFFF) makes the message that holds it malformed, so no text that goes
// to the exam service may keep one.
#include <QString>

namespace provka {

bool isXmlChar(char32_t c);

// `text` with each character XML cannot carry replaced by U+FFFD. The
// channel uses it for everything it sends: the neighbours of a dropped
// character stay apart and the service sees that something was there.
QString replaceNonXmlChars(const QString &text);

// `text` with each character XML cannot carry removed. The answer boxes use
// it: such a character is invisible, so the learner's text stays as seen.
QString removeNonXmlChars(const QString &text);

}  // namespace provka
