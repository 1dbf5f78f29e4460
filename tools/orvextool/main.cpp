// orvextool: the developers' window into the program's core. One subcommand per capability, each registered in its own file.
#include "shapecore/model/kelm_base.h"
#include "tools/common/command_table.h"

int main(int argc, char** argv)
{
    // The geometry kernel is set up once, as the program does at start-up:
    // documents, imports and jobs reach it through their elements.
    CKKelmBase::initialize();
    setToolUsageNote("Paths on the command line: relative paths start at the working folder, as for any\n"
                     "command-line program; a system name with a drive (\"C:\\job.tmp\") names a file of the\n"
                     "dump folder. The program's own files (settings, devices, logs) live in the program\n"
                     "folder: $ORVEX_HOME when set, else ~/.local/share/orvex.");
    const int status = runToolCommand("orvextool", argc, argv);
    CKKelmBase::cleanUp();
    return status;
}
