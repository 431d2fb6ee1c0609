#pragma once
// How a paper build tells the wait window how far it has come. The build
// reports each advance (in percent of the bar) and then lets the event loop
// run, so the bar repaints while the build goes on.
namespace provka {

class PaperProgress {
public:
    virtual ~PaperProgress() = default;
    virtual void advance(double percent) = 0;
};

// Reports `percent` to `progress` (when there is one) and runs the pending
// events of the application (when there is one).
void ReportProgress(PaperProgress *progress, double percent);

}  // namespace provka
