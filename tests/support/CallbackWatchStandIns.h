#pragma once

// The callback watch's side that its stand-ins for the C library call.

namespace fretlark::test
{
// Tells the watch of one watched call (named by call) made by the code that
// resumes at caller. Does nothing unless this thread is being watched; never
// allocates while it is.
void noteWatchedCall (const char* call, const void* caller);
} // namespace fretlark::test
