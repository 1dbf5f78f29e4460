// shapetool: the developers' window into the geometry library. One
// subcommand per capability; errors go to standard error with a non-zero
// exit code.
#include <cstdio>
#include <cstring>

#include "tools/shapetool/commands.h"

namespace {

void usage(std::FILE* out)
{
    std::fputs("usage: shapetool <command> ...\n"
               "  cat [--scrambled] FILE   read a drawing in the text form (a root compound, or\n"
               "                           one element, which becomes the child of a root) and\n"
               "                           write it back canonically to standard output\n"
               "  dst FILE                 read an embroidery stitch file and write the tree in the\n"
               "                           text form; the thread colours go to standard error\n"
               "  dxf [--scale S] [--keep-arcs] [--drop-text] [--merge] FILE [-o OUT]\n"
               "                           import a DXF drawing through the import library and\n"
               "                           write it in the text form (to OUT with -o), then list\n"
               "                           the palette entries the import added\n"
               "  measure [--scrambled] FILE\n"
               "                           one line per path of a drawing in the text form: its\n"
               "                           length and signed area under its effective transformer\n"
               "  render [--scrambled] [--size N] FILE -o OUT.png\n"
               "                           draw the drawing onto an image of N pixels on its\n"
               "                           longer side (1000 by default) and save it as PNG\n"
               "  scramble IN OUT          pass the bytes of IN through the scrambling feeder into OUT\n"
               "  unscramble IN OUT        the reverse of scramble\n"
               "  weld [--scrambled] [--color N] FILE... [-o OUT]\n"
               "                           the union of the closed paths of the drawings, as a\n"
               "                           drawing of outlines and holes\n"
               "  diff [--scrambled] [--color N] A B [-o OUT]\n"
               "                           the closed paths of A minus those of B\n"
               "  enclosed [--scrambled] A B [-o OUT]\n"
               "                           copies of the elements of B that lie inside a closed\n"
               "                           path of A\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0) {
        usage(stdout);
        return 0;
    }
    if (std::strcmp(command, "cat") == 0)
        return runCat(argc - 2, argv + 2);
    if (std::strcmp(command, "dst") == 0)
        return runDst(argc - 2, argv + 2);
    if (std::strcmp(command, "dxf") == 0)
        return runDxf(argc - 2, argv + 2);
    if (std::strcmp(command, "measure") == 0)
        return runMeasure(argc - 2, argv + 2);
    if (std::strcmp(command, "render") == 0)
        return runRender(argc - 2, argv + 2);
    if (std::strcmp(command, "scramble") == 0)
        return runScramble(argc - 2, argv + 2);
    if (std::strcmp(command, "unscramble") == 0)
        return runUnscramble(argc - 2, argv + 2);
    if (std::strcmp(command, "weld") == 0)
        return runWeld(argc - 2, argv + 2);
    if (std::strcmp(command, "diff") == 0)
        return runDiff(argc - 2, argv + 2);
    if (std::strcmp(command, "enclosed") == 0)
        return runEnclosed(argc - 2, argv + 2);
    std::fprintf(stderr, "shapetool: unknown command '%s'\n", command);
    usage(stderr);
    return 2;
}
