// libFuzzer target: arbitrary bytes as a document's text (".dru" and ".lgp"
// files hold it scrambled) read through the program's class factory, so
// that every element kind of the program is made and read: texts, bitmaps,
// engraving areas, location frames, numbering labels, splines, dot grids
// (generated as they are read, within their bounds) and line grids, with
// the three palettes. The text is read plain and unscrambled; a document
// that reads is boxed, copied, written and read again. Any crash, overrun,
// leak or endless loop is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/generation_budget.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

namespace {

struct StringSink : IKTextFeeder {
    std::string out;
    using IKTextFeeder::write;
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    bool write(const char* p, int n) override
    {
        out.append(p, static_cast<size_t>(n));
        return true;
    }
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }
};

void readDocument(IKTextFeeder* f)
{
    CDRUClassFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    CKDoc doc;
    if (doc.fromText(f, err, &factory) < 0)
        return;
    CKRootCompound* root = doc.findRootCompound();
    if (root == nullptr)
        return;
    root->syncParent(nullptr);
    (void)root->getBBox();
    std::unique_ptr<CKRootCompound> copy(root->duplicate());
    StringSink once;
    doc.writeText(&once);
    CKStringTextFeeder again(once.out);
    CKDoc back;
    char err2[IKTextable::ERROR_SIZE] = "";
    back.fromText(&again, err2, &factory);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    // A document's budget of 5,000,000 rows and dots and 40,000,000 layout
    // steps (the machine's may be many times that): each input is refused
    // or read within the fuzzer's memory and time.
    CKGenerationBudget::setDocumentLimits(5000000, 40000000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        CKStringTextFeeder plain(text);
        readDocument(&plain);
    }
    {
        CKStringTextFeeder inner(text);
        CKScrambleTextFeeder scrambled(&inner);
        scrambled.begin(false);
        readDocument(&scrambled);
    }
    platform::clearShownMessageBoxes();
    return 0;
}
