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
               "  cat [--scrambled] FILE   read a drawing in the text form and write it back\n"
               "                           canonically to standard output\n"
               "  scramble IN OUT          pass the bytes of IN through the scrambling feeder into OUT\n"
               "  unscramble IN OUT        the reverse of scramble\n",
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
    if (std::strcmp(command, "scramble") == 0)
        return runScramble(argc - 2, argv + 2);
    if (std::strcmp(command, "unscramble") == 0)
        return runUnscramble(argc - 2, argv + 2);
    std::fprintf(stderr, "shapetool: unknown command '%s'\n", command);
    usage(stderr);
    return 2;
}
