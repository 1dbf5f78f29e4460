// The subcommands of shapetool. Each returns the process exit code: 0 on
// success, 1 when the work failed (message on standard error), 2 for a
// wrong command line.
#pragma once

#include <string>

int runCat(int argc, char** argv);
int runScramble(int argc, char** argv);
int runUnscramble(int argc, char** argv);

// Shared by the subcommands: the text of a platform exception, for messages.
class CException;
std::string exceptionText(CException* e);
