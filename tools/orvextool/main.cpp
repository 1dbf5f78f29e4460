// orvextool: the developers' window into the program's core. One subcommand per capability, each registered in its own file.
#include "shapecore/model/kelm_base.h"
#include "tools/common/command_table.h"

int main(int argc, char** argv)
{
    // The geometry kernel is set up once, as the program does at start-up:
    // documents, imports and jobs reach it through their elements.
    CKKelmBase::initialize();
    const int status = runToolCommand("orvextool", argc, argv);
    CKKelmBase::cleanUp();
    return status;
}
