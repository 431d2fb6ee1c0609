#pragma once
// For a test program that runs with an ANSI code page the converter does not
// know: the variable is set while the program starts, before the first
// conversion reads it (the code page is read once).
#include <QtGlobal>

namespace provka::testing {

inline const bool kUnknownCodePage = qputenv("SUITE_ANSI_CODEPAGE", "NO-SUCH-CODEPAGE-9");

}  // namespace provka::testing
