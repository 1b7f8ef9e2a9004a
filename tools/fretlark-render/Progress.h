#pragma once

namespace fretlark::render
{
// A progress bar on standard error for inputs long enough to wait for,
// labelled with what is being done ("Rendering", "Transcribing"). It stays
// silent when standard error is no terminal, so logs and pipes get no
// control characters.
class Progress
{
public:
    Progress (const char* action, double inputSeconds);
    ~Progress();

    void update (double fractionDone);

private:
    const char* action;
    bool shown;
    int drawnPercent = -1;
};
} // namespace fretlark::render
