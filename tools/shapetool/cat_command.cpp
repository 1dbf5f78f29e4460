// shapetool cat [--scrambled] FILE: reads the text form from FILE (through
// the scrambling feeder with --scrambled) and writes it back canonically.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/text_feeder.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/generic_text.h"
#include "tools/shapetool/stdio_feeder.h"

int runCat(int argc, char** argv)
{
    bool scrambled = false;
    const char* path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scrambled") == 0) {
            scrambled = true;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "shapetool cat: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "shapetool cat: one file only\n");
            return 2;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: shapetool cat [--scrambled] FILE\n");
        return 2;
    }

    std::vector<std::unique_ptr<GenericTextObject>> objects;
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load);
        CKArchiveTextFeeder plain(&ar);
        CKScrambleTextFeeder unscrambler(&plain);
        IKTextFeeder* in = scrambled ? static_cast<IKTextFeeder*>(&unscrambler) : &plain;
        in->begin(false);
        char err[IKTextable::ERROR_SIZE] = "";
        for (;;) {
            std::string name;
            const int r = GenericTextObject::readClassName(in, name, err);
            if (r == 0)
                break;
            auto object = r > 0 ? std::make_unique<GenericTextObject>(name) : nullptr;
            if (r < 0 || object->fromText(in, err, nullptr) < 0) {
                std::fprintf(stderr, "shapetool cat: %s: %s\n", path, err);
                return 1;
            }
            objects.push_back(std::move(object));
        }
        in->end();
        ar.Close();
    } catch (CException* e) {
        std::fprintf(stderr, "shapetool cat: %s\n", exceptionText(e).c_str());
        e->Delete();
        return 1;
    } catch (const CKException& e) {
        std::fprintf(stderr, "shapetool cat: %s: %s\n", path, e.getMessage().ToUtf8().c_str());
        return 1;
    }
    if (objects.empty()) {
        std::fprintf(stderr, "shapetool cat: %s: no object in the text\n", path);
        return 1;
    }

    StdioTextFeeder out(stdout);
    out.begin(true);
    int cut = 0;
    for (auto& object : objects) {
        object->writeText(&out);
        cut += object->cutStrings();
    }
    out.write("\n");
    if (!out.end()) {
        std::fprintf(stderr, "shapetool cat: cannot write to standard output\n");
        return 1;
    }
    if (cut > 0)
        std::fprintf(stderr, "shapetool cat: %d string(s) cut to fit one token\n", cut);
    return 0;
}
