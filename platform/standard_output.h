// Standard output named as an output file: -o /dev/stdout, /dev/fd/1,
// /proc/self/fd/1 or a link to one of them, or the pipe, FIFO or terminal
// standard output is. Such an output gets its bytes and nothing else.
//
// A program whose own lines go to standard output (the tools: "compiled
// ...", "result written", a palette's entries) turns on keepOutputApart at
// its start. From then on, the first output found to be standard output
// (claimStandardOutputIf, asked by the one writer when it opens its target
// and by the tools for the paths they are given, before anything is
// printed) takes it over: what was printed so far is flushed, and what the
// program prints through its standard output stream afterwards goes to
// standard error. Descriptor 1 stays as it was, so every name of it still
// leads to the standard output the process was given; the one writer writes
// the output through that descriptor, so that a file opened by ">" gets it
// from where the descriptor stands and one opened by ">>" at its end.
#pragma once

#include <string>

namespace platform {

// Turns the taking over on for this process (the tools; the windowed
// program leaves it off and writes such an output beside nothing else).
void keepOutputApart();
// Whether a write of `path` lands in this process's standard output: a link
// on the way names its descriptor 1 (as /dev/stdout and /dev/fd/1 do), or
// the name is the pipe, FIFO, socket or terminal that standard output is.
// A device that keeps nothing (the null device) is not standard output, even
// where standard output was sent there: nothing can mix in it.
bool namesStandardOutput(const std::string& path);
// Whether `path` names standard output; when it does and keepOutputApart
// is on, standard output is taken over for it (see above) unless it was
// already.
bool claimStandardOutputIf(const std::string& path);
// A new descriptor (close-on-exec) of the standard output the process was
// given (descriptor 1), wherever its own lines go now; -1 with errno set.
int duplicateGivenStandardOutput();

} // namespace platform
