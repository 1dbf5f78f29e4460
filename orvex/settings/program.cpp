/*
 * Holds one plain pointer, null until setProgram stores a program.
 */
#include "orvex/settings/program.h"

namespace {

IKProgram* g_program = nullptr;

} // namespace

IKProgram* getProgram()
{
    return g_program;
}

void setProgram(IKProgram* program)
{
    g_program = program;
}
