/*
 * Turns a file name into a drawing tree and a tree back into a file, with the lower-cased
 * extension choosing the form. The reader fills a Drawing whose root belongs either to the Drawing
 * itself (a bitmap file) or to the document it keeps alive, so the raw pointers in it are good
 * only as long as the Drawing. Writers that are given a root copy it into a temporary document
 * first and then go through the same code as a whole document. The two scope classes change
 * process-wide state, the message box handler and the application settings, so they have to exist
 * before the reading starts and outlive it.
 */
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/drawing_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "orvex/document/bitmap.h"
#include "orvex/document/bmp_parser.h"
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

#include <cwctype>
#include <sstream>

namespace orvextool {

std::wstring localPath(const char* arg)
{
    return filePath(arg);
}

MessageBoxesToStderr::MessageBoxesToStderr()
{
    platform::setMessageBoxHandler([](const CString& text, UINT type) {
        std::fprintf(stderr, "%s\n", utf8(static_cast<const wchar_t*>(text)).c_str());
        return platform::defaultMessageBoxAnswer(type);
    });
}

MessageBoxesToStderr::~MessageBoxesToStderr()
{
    // An empty handler is installed, not the one found at construction, so this object does not
    // nest inside another routing of message boxes.
    platform::setMessageBoxHandler({});
}

DocumentSession::DocumentSession()
{
    // The member is a shared_ptr to void, which keeps the deleter made here. The settings are
    // therefore destroyed as a CKSetting although the header never names that type.
    auto setting = std::make_shared<CKSetting>();
    setting->loadAll();
    resultUses(setting.get());
    m_previous = setAppSetting(setting.get());
    m_setting = setting;
}

DocumentSession::~DocumentSession()
{
    // The member m_setting is released after this body, so the application has its earlier
    // settings back before these ones die.
    setAppSetting(static_cast<CKSetting*>(m_previous));
}

namespace {


// A dot counts when it comes after the last separator of either kind. In "/a.b/file" the dot is at
// 2 and the last slash at 4, so the result is empty; "/a.b/Plan.DRU" gives ".dru".
std::wstring lowerExtension(const std::wstring& path)
{
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.find_last_of(L"/\\");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return std::wstring();
    std::wstring ext = path.substr(dot);
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towlower(c));
    return ext;
}

} // namespace

bool readDrawing(const std::wstring& path, Drawing& out)
{
    // Starting from an empty Drawing means that a failed read leaves root null instead of a tree
    // from an earlier read.
    out = Drawing();
    if (lowerExtension(path) == L".bmp") {
        CKBmpParser parser;
        out.ownRoot.reset(parser.parse(nullptr, CString(path.c_str())));
        out.root = out.ownRoot.get();
        return out.root != nullptr;
    }
    auto document = std::make_shared<CKDoc>();
    if (lowerExtension(path) == L".dru" || lowerExtension(path) == L".lgp") {
        if (!openDocumentFile(*document, path))
            return false;
    } else {
        // Opened as binary and read whole, so the parser gets the bytes without newline
        // translation.
        std::ifstream in(utf8(path), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "orvextool: cannot read %s\n", utf8(path).c_str());
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        CKStringTextFeeder feeder(text.str());
        CDRUClassFactory factory;
        // Starts as an empty string, so the message below stays printable even if the parser fails
        // without filling it.
        char error[IKTextable::ERROR_SIZE] = "";
        feeder.begin(false);
        const int rc = document->fromText(&feeder, error, &factory);
        feeder.end();
        if (rc != IKTextable::PARSE_OK) {
            std::fprintf(stderr, "orvextool: %s: %s\n", utf8(path).c_str(), error);
            return false;
        }
        // As a document read from a file: every element knows its parent,
        // so operations that replace elements find them in their compounds.
        if (CKRootCompound* root = document->findRootCompound())
            root->syncParent(nullptr);
    }
    out.root = document->findRootCompound();
    out.bitmapPalette = document->getBmpPalette();
    out.document = document.get();
    // Shares ownership of the document. The root, palette and document pointers set above lead
    // into it and would dangle once this function returned.
    out.owner = document;
    if (out.root == nullptr) {
        std::fprintf(stderr, "orvextool: %s holds no drawing\n", utf8(path).c_str());
        return false;
    }
    return true;
}

// Looks at the element itself, then at its children in list order. A bitmap nested in an earlier
// compound is therefore found before one that is a later direct child.
CKBitmap* firstBitmap(CKElement* element)
{
    if (element == nullptr)
        return nullptr;
    if (CKBitmap* b = dynamic_cast<CKBitmap*>(element))
        return b;
    CKCompound* compound = dynamic_cast<CKCompound*>(element);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return nullptr;
    for (POSITION pos = compound->getChildElementList()->GetHeadPosition(); pos != nullptr;) {
        if (CKBitmap* b = firstBitmap(static_cast<CKElement*>(compound->getChildElementList()->GetNext(pos))))
            return b;
    }
    return nullptr;
}

namespace {

// A new document holding a copy of the root's children.
void fillDocument(CKDoc& document, CKRootCompound* root)
{
    // The document gets a duplicate, so the caller's tree is not handed over. A null root is
    // passed on as null.
    CKRootCompound* copy = root != nullptr ? root->duplicate() : nullptr;
    if (copy != nullptr)
        copy->syncParent(nullptr);
    document.setRootCompound(copy);
}

std::string textOf(CKDoc& document)
{
    CKStringTextFeeder feeder;
    // Here begin takes true for writing; readDrawing passes false to parse. The text is fetched
    // after end has closed the writing.
    feeder.begin(true);
    document.writeText(&feeder);
    feeder.end();
    return feeder.text();
}

} // namespace

std::string documentText(CKRootCompound* root)
{
    CKDoc document;
    fillDocument(document, root);
    return textOf(document);
}

bool writeDocument(const std::wstring& path, CKDoc& document)
{
    if (path.empty() || path == L"-") {
        const std::string text = textOf(document);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // This closing newline belongs to the printed form; a text file written below gets the
        // document text without it.
        std::fputc('\n', stdout);
        return true;
    }
    // The document's own writer: the operator's Save offers ".dru" in place
    // of ".lgp", the tool writes either form as asked.
    if (lowerExtension(path) == L".dru" || lowerExtension(path) == L".lgp")
        return document.writeCopy(CString(path.c_str()));
    // Replaced whole: a write that fails leaves the file as it was.
    if (!platform::replaceFile(utf8(path), textOf(document))) {
        std::fprintf(stderr, "orvextool: cannot write %s: %s\n", utf8(path).c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool writeDocument(const std::wstring& path, CKRootCompound* root)
{
    CKDoc document;
    fillDocument(document, root);
    return writeDocument(path, document);
}

bool writeBmp(const std::wstring& path, const CKBitmap& bitmap)
{
    platform::DibView view;
    // Besides refusing a block that does not parse, this call fills the view that bitsOffset is
    // read from below.
    if (bitmap.getImage() == nullptr || !view.parse(bitmap.getImage(), static_cast<size_t>(bitmap.getByteCount()))) {
        std::fprintf(stderr, "orvextool: the bitmap has no image\n");
        return false;
    }
    BITMAPFILEHEADER header{};
    header.bfType = BMP_SIGNATURE;
    header.bfSize = static_cast<DWORD>(sizeof header + static_cast<size_t>(bitmap.getByteCount()));
    // Both header fields count from the start of the file, so the file header's 14 bytes are
    // added. A 10 by 10 image of 24 bits with a 40-byte info header has rows padded to 32 bytes:
    // the block is 40 + 320 = 360 bytes, bfSize is 374 and bfOffBits is 54.
    header.bfOffBits = static_cast<DWORD>(sizeof header + view.bitsOffset());
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(bitmap.getImage()), static_cast<size_t>(bitmap.getByteCount()));
    if (!platform::replaceFile(utf8(path), bytes)) {
        std::fprintf(stderr, "orvextool: cannot write %s: %s\n", utf8(path).c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace orvextool
