// shapetool: the developers' window into the geometry library. One
// subcommand per capability, each registered in its own file; errors go to
// standard error with a non-zero exit code.
#include "tools/common/command_table.h"

int main(int argc, char** argv)
{
    return runToolCommand("shapetool", argc, argv);
}
