#pragma once

namespace fretlark::render
{
// A progress bar on standard error for inputs long enough to wait for. It
// stays silent when standard error is no terminal, so logs and pipes get no
// control characters.
class Progress
{
public:
    explicit Progress (double inputSeconds);
    ~Progress();

    void update (double fractionDone);

private:
    bool shown;
    int drawnPercent = -1;
};
} // namespace fretlark::render
