// shapetool scramble IN OUT / unscramble IN OUT: pass bytes through the
// scrambling feeder, stacked on an archive feeder over the file as the
// program stores its documents.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/text_feeder.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

constexpr UINT kChunk = 64 * 1024;

int usageOf(const char* command)
{
    std::fprintf(stderr, "usage: shapetool %s IN OUT\n", command);
    return 2;
}

int scrambleFile(const char* inPath, const char* outPath)
{
    CFile in(inPath, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite);
    // Whole or not at all: abandoned (an earlier file kept) unless closed.
    CFile out(outPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeReplace);
    CArchive ar(&out, CArchive::store);
    CKArchiveTextFeeder plain(&ar);
    CKScrambleTextFeeder scrambler(&plain);
    scrambler.begin(true);
    std::vector<char> buf(kChunk);
    for (;;) {
        const UINT n = in.Read(buf.data(), kChunk);
        if (n == 0)
            break;
        scrambler.write(buf.data(), static_cast<int>(n));
    }
    scrambler.end();
    ar.Close();
    out.Close();
    return 0;
}

int unscrambleFile(const char* inPath, const char* outPath)
{
    CFile in(inPath, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite);
    CFile out(outPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeReplace);
    CArchive ar(&in, CArchive::load);
    CKArchiveTextFeeder plain(&ar);
    CKScrambleTextFeeder unscrambler(&plain);
    unscrambler.begin(false);
    std::vector<char> buf(kChunk);
    for (;;) {
        const int n = unscrambler.read(buf.data(), static_cast<int>(kChunk));
        if (n <= 0)
            break;
        out.Write(buf.data(), static_cast<UINT>(n));
    }
    unscrambler.end();
    ar.Close();
    out.Close();
    return 0;
}

int run(const char* command, int argc, char** argv, int (*work)(const char*, const char*))
{
    if (argc != 2)
        return usageOf(command);
    // OUT replaces IN's file only when written whole; one file for both is
    // refused all the same, as a command that could only lose its input.
    std::error_code ec;
    if (std::filesystem::equivalent(argv[0], argv[1], ec)) {
        std::fprintf(stderr, "shapetool %s: IN and OUT are the same file\n", command);
        return 2;
    }
    try {
        return work(argv[0], argv[1]);
    } catch (CException* e) {
        std::fprintf(stderr, "shapetool %s: %s\n", command, exceptionText(e).c_str());
        e->Delete();
        return 1;
    }
}

} // namespace

std::string exceptionText(CException* e)
{
    wchar_t text[1024] = L"";
    if (e == nullptr || !e->GetErrorMessage(text, 1024))
        return "unknown error";
    return CString(text).ToUtf8();
}

int runScramble(int argc, char** argv)
{
    return run("scramble", argc, argv, scrambleFile);
}

int runUnscramble(int argc, char** argv)
{
    return run("unscramble", argc, argv, unscrambleFile);
}

TOOL_COMMAND("scramble",
            "scramble IN OUT          pass the bytes of IN through the scrambling feeder into OUT",
             runScramble);
TOOL_COMMAND("unscramble",
            "unscramble IN OUT        the reverse of scramble",
             runUnscramble);
