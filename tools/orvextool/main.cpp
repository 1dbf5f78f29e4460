// orvextool: the developers' window into the program's core. One subcommand per capability, each registered in its own file.
#include "tools/common/command_table.h"
int main(int argc, char** argv) { return runToolCommand("orvextool", argc, argv); }
