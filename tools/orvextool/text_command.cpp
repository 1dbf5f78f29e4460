// orvextool text, label and font: the program's text elements, numbering
// labels and font descriptions. A text or label is generated as the view
// generates it (a plain device context stands in for the window's) and
// printed in the text form, or with --outline only its outline under a root
// compound; with -o OUT.dru it is saved in a new document instead.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvex/document/document.h"
#include "orvex/document/font_info.h"
#include "orvex/document/font_mgr.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/registry.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

namespace {

using orvextool::fail;

// Appended to the usage messages of text, label and font, so a new font option has to be described
// only here.
constexpr const char* kFontUsage =
    "FONT: --font FACE | --shx EN.shx [--shx-ch CH.shx], --height H, --space S, --line-spacing L, --bold, "
    "--italic, --underline, --strikeout, --color N";

// The whole text must be a number: an empty string and trailing characters are refused. isfinite
// also refuses "inf", "nan" and an overflow such as 1e999. out is written even when the answer is
// false.
bool parseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(out);
}

// Takes the font options out of the arguments into the description; the
// other arguments stay in `rest`. False (with a message) for a bad option.
bool takeFontOptions(int argc, char** argv, CKFontInfo& info, std::vector<const char*>& rest, bool& chGiven)
{
    chGiven = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that lacks its value matches none of the value branches and is reported
        // further down as unknown or incomplete.
        const bool hasValue = i + 1 < argc;
        double v = 0;
        if (a == "--font" && hasValue) {
            // --font and --shx switch between the two kinds of font, so the last of them on the
            // command line decides.
            info.m_bSingleLine = 0;
            info.m_sFontFaceName = CString::FromUtf8(argv[++i]);
        } else if (a == "--shx" && hasValue) {
            info.m_bSingleLine = 1;
            info.m_sFontFaceNameEN = CString(orvextool::filePath(argv[++i]).c_str());
        } else if (a == "--shx-ch" && hasValue) {
            info.m_sFontFaceNameCH = CString(orvextool::filePath(argv[++i]).c_str());
            chGiven = true;
        } else if ((a == "--height" || a == "--space" || a == "--line-spacing" || a == "--color") && hasValue) {
            // The index moves to the value before parsing, so the message below names the bad text
            // itself.
            if (!parseNumber(argv[++i], v)) {
                fail(1, "bad number for " + a + ": " + argv[i]);
                return false;
            }
            // The colour index goes through the same double and is cut toward zero, so 2.9 becomes
            // 2.
            if (a == "--height")
                info.m_dFontHeight = v;
            else if (a == "--space")
                info.m_dFontSpace = v;
            else if (a == "--line-spacing")
                info.m_dLineSpacing = v;
            else
                info.m_iColorIndex = static_cast<int>(v);
        } else if (a == "--bold") {
            info.m_bBold = 1;
        } else if (a == "--italic") {
            info.m_bItalic = 1;
        } else if (a == "--underline") {
            info.m_bUnderline = 1;
        } else if (a == "--strikeout") {
            // The three excepted names belong to the callers and pass through to rest. So do words
            // with a single dash such as -o, and a bare "--" because of the length test. A text
            // that starts with two dashes and is longer is refused.
            info.m_bStrikeOut = 1;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0 && a != "--outline" && a != "--registry" &&
                   a != "--sep") {
            fail(1, "unknown or incomplete option " + a);
            return false;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Without --shx-ch the one font file serves both names. This waits until the loop is done, so
    // the order of --shx and --shx-ch makes no difference.
    if (info.m_bSingleLine != 0 && !chGiven)
        info.m_sFontFaceNameCH = info.m_sFontFaceNameEN;
    return true;
}

int printTextForm(IKTextable& object)
{
    StdioTextFeeder out(stdout);
    out.begin(true);
    object.writeText(&out);
    out.write("\n");
    // The result of the whole output is known only from end(), so the closing newline is written
    // before it.
    return out.end() ? 0 : fail(1, "cannot write the text form");
}

// The outline alone: a root compound holding a duplicate of each child.
int printOutline(CKCompound& element)
{
    // The children are duplicated because the element keeps its own. Without a child list the root
    // is printed empty.
    CKRootCompound root;
    if (CKObList* children = element.getChildElementList()) {
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            root.addChildElement(static_cast<CKElement*>(children->GetNext(pos))->duplicate());
    }
    return printTextForm(root);
}

// A new document holding the element, saved at the path.
int saveInDocument(CKCompound* element, const char* out)
{
    // Takes over the element: it is deleted if the path is refused and otherwise handed to the new
    // document's root. The caller must not use or delete it afterwards.
    const std::wstring path = orvextool::filePath(out);
    // Checked before settings are loaded or a document is made, while the element still has no
    // other owner.
    if (!orvextool::savesDocumentAt(path)) {
        delete element;
        return fail(1, std::string(out) + ": documents are saved as .dru files");
    }
    CKSetting setting;
    setting.loadAll();
    orvextool::resultUses(&setting);
    // The save runs with freshly loaded settings as the application's current ones. The pointer
    // refers to a local object, so it has to be put back before the return.
    CKSetting* previous = setAppSetting(&setting);
    int rc = 0;
    {
        // The save tells why it failed in a box: a line on standard error.
        orvextool::MessageBoxesToStderr boxes;
        CKDoc doc;
        // The new document is set up first, because the element is hung under its root compound
        // right after.
        doc.OnNewDocument();
        doc.getRootCompound()->addChildElement(element);
        element->syncParent(doc.getRootCompound());
        if (!doc.OnSaveDocument(path.c_str()))
            rc = fail(1, std::string("cannot save ") + out);
    }
    // The document was destroyed at the end of the block above, so it lived entirely under the
    // settings that are now taken away.
    setAppSetting(previous);
    return rc;
}

// LF or CR LF ends a line; the element stores CR LF.
CString lineBreaksAsCrLf(const char* utf8)
{
    // Works byte by byte, which is sound for UTF-8 because no multi-byte character contains the LF
    // byte.
    std::string text;
    for (const char* p = utf8; *p != 0; ++p) {
        // The first test keeps p[-1] from reading before the start. "a", LF, "b" gains a CR, while
        // a CR LF pair is copied unchanged.
        if (*p == '\n' && (p == utf8 || p[-1] != '\r'))
            text.push_back('\r');
        text.push_back(*p);
    }
    return CString::FromUtf8(text);
}

// Splits "-o OUT" and "--outline" off the positional arguments.
void takeOutputOptions(std::vector<const char*>& rest, const char*& out, bool& outline, const char** sep)
{
    // Words that are not output options keep their order. An -o without a following word also
    // stays, and so does --sep when the caller passes no place for it; both then count as
    // positional arguments.
    std::vector<const char*> kept;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (std::strcmp(rest[i], "-o") == 0 && i + 1 < rest.size())
            out = rest[++i];
        else if (std::strcmp(rest[i], "--outline") == 0)
            outline = true;
        else if (sep != nullptr && std::strcmp(rest[i], "--sep") == 0 && i + 1 < rest.size())
            *sep = rest[++i];
        else
            kept.push_back(rest[i]);
    }
    // The list is replaced, so callers must check the number of positional arguments after this
    // call.
    rest = kept;
}

// Takes over the element whatever the outcome: it is deleted here, or released to saveInDocument,
// which owns it from then on.
int finish(CKCompound* element, bool generated, bool outline, const char* out)
{
    std::unique_ptr<CKCompound> owned(element);
    if (!generated)
        return fail(1, "no outline: the text gives none or a font cannot be had");
    // An output file takes precedence over --outline: the whole element is saved, not its outline.
    if (out != nullptr)
        return saveInDocument(owned.release(), out);
    return outline ? printOutline(*owned) : printTextForm(*owned);
}

int runText(int argc, char** argv)
{
    // The font manager is started before the element exists and shut down only after finish() has
    // printed or saved it.
    CKFontMgr::startUp();
    auto* text = new CKText();
    std::vector<const char*> rest;
    bool chGiven = false;
    // The options are written straight into the element's own description, so anything not given
    // keeps the element's default. Until finish() takes over, each early return deletes the
    // element itself.
    if (!takeFontOptions(argc, argv, text->m_FontInfo, rest, chGiven)) {
        delete text;
        return 1;
    }
    const char* out = nullptr;
    bool outline = false;
    takeOutputOptions(rest, out, outline, nullptr);
    // The text must be one argument, so several words need quoting in the shell.
    if (rest.size() != 1) {
        delete text;
        return fail(2, std::string("usage: text [FONT] [--outline] TEXT [-o OUT]\n") + kFontUsage);
    }
    // The colour sits in the font description after parsing and has to be copied to the element
    // itself.
    text->setColorIndex(text->m_FontInfo.m_iColorIndex);
    text->setText(lineBreaksAsCrLf(rest[0]));
    CDC dc;
    const bool generated = text->generatePaths(&dc);
    const int rc = finish(text, generated, outline, out);
    CKFontMgr::shutDown();
    return rc;
}

int runLabel(int argc, char** argv)
{
    CKFontMgr::startUp();
    auto* label = new CKJumpFileLabel();
    std::vector<const char*> rest;
    bool chGiven = false;
    if (!takeFontOptions(argc, argv, label->m_FontInfo, rest, chGiven)) {
        delete label;
        return 1;
    }
    const char* out = nullptr;
    // Used when --sep is absent; an empty --sep value replaces it too.
    const char* sep = "-";
    bool outline = false;
    takeOutputOptions(rest, out, outline, &sep);
    // Head, middle and tail are all required; an empty part has to be given as an empty argument.
    if (rest.size() != 3) {
        delete label;
        return fail(2, std::string("usage: label [FONT] [--sep S] [--outline] HEAD MIDDLE TAIL [-o OUT]\n") +
                           kFontUsage);
    }
    label->setColorIndex(label->m_FontInfo.m_iColorIndex);
    label->setTextHead(CString::FromUtf8(rest[0]));
    label->setTextMiddle(CString::FromUtf8(rest[1]));
    label->setTextTail(CString::FromUtf8(rest[2]));
    label->setSeparator(CString::FromUtf8(sep));
    CDC dc;
    const bool generated = label->generatePaths(&dc);
    // finish() disposes of the label or hands it on, so it is not touched again here.
    const int rc = finish(label, generated, outline, out);
    CKFontMgr::shutDown();
    return rc;
}

int runFont(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, std::string("usage: font show [--registry] [FONT] | font save [FONT]\n") + kFontUsage);
    const std::string sub = argv[0];
    if (sub != "show" && sub != "save")
        return fail(2, "unknown font command '" + sub + "'");
    bool registry = false;
    std::vector<char*> args;
    // --registry is taken out only for show. With save it travels through takeFontOptions into
    // rest and is refused there as an unexpected argument.
    for (int i = 1; i < argc; ++i) {
        if (sub == "show" && std::strcmp(argv[i], "--registry") == 0)
            registry = true;
        else
            args.push_back(argv[i]);
    }
    CKFontInfo info;
    HKEY root = nullptr;
    // If the key cannot be opened, no message is given and the description keeps its defaults.
    if (registry && RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &root) ==
                        ERROR_SUCCESS) {
        info.loadFromRegistry(root);
        RegCloseKey(root);
    }
    std::vector<const char*> rest;
    bool chGiven = false;
    // Runs after the registry was read, so options on the command line override the stored values.
    if (!takeFontOptions(static_cast<int>(args.size()), args.data(), info, rest, chGiven))
        return 1;
    // The font command has no positional arguments, so -o and --outline, which takeFontOptions
    // lets through, are stopped here as well.
    if (!rest.empty())
        return fail(2, std::string("unexpected argument ") + rest[0]);
    if (sub == "show")
        return printTextForm(info);
    DWORD disposition = 0;
    // RegCreateKeyExW opens the key or makes it if it is absent, so the first save works on a
    // fresh profile.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &root, &disposition) != ERROR_SUCCESS)
        return fail(1, "cannot open the program's registry key");
    info.saveToRegistry(root);
    RegCloseKey(root);
    return 0;
}

} // namespace

// Adds the command under its name; the first line of the help text is its syntax, the second says
// what it gives.
TOOL_COMMAND("text", "text [FONT] [--outline] TEXT [-o OUT.dru]\na text element, generated (FONT as for font show)",
             runText);
TOOL_COMMAND("label", "label [FONT] [--sep S] [--outline] HEAD MIDDLE TAIL [-o OUT.dru]\na numbering label, generated",
             runLabel);
TOOL_COMMAND("font",
             "font show [--registry] [FONT] | font save [FONT]\nfont descriptions: defaults, registry form, options",
             runFont);
