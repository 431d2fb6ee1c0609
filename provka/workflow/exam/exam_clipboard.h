#pragma once
// The exam empties the clipboard when the paper shows and at the final
// submission, so that no text comes into the exam or leaves it through the
// clipboard: the clipboard itself and, where the platform has one (X11),
// the primary selection that selected text fills. Written to the log.
namespace provka {

// `moment` names the step in the log ("the paper shows").
void clearClipboards(const char *moment);

}  // namespace provka
