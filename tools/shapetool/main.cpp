// shapetool: the developers' window into the geometry library. One
// subcommand per capability, each registered in its own file; errors go to
// standard error with a non-zero exit code.
#include "shapecore/model/kelm_base.h"
#include "tools/common/command_table.h"

int main(int argc, char** argv)
{
    // The geometry kernel is set up once, as the program does at start-up,
    // so that every command (and every library call it makes) finds it.
    CKKelmBase::initialize();
    setToolUsageNote("Exit status: 0 when the command did what it was asked; 1 when it failed, the file and\n"
                     "the cause on standard error (an import that gives no drawing among them); 2 for a\n"
                     "command line not understood.");
    const int status = runToolCommand("shapetool", argc, argv);
    CKKelmBase::cleanUp();
    return status;
}
