// shapetool: the developers' window into the geometry library.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: shapetool <command> ...\n");
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "shapetool: unknown command '%s'\n", argv[1]);
    return 2;
}
