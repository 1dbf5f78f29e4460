// orvextool filepreview: the open dialog's preview without a display, driven
// by a script of selection changes, the Preview box and paints of its
// preview window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvex/document/file_dialog_ex.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/setting.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/tool_args.h"

namespace {

using orvextool::fail;

// Replays a script on the open dialog's preview and prints a numbered state line after each event.
// One dialog, one picture and one settings object last for the whole run, so an event builds on
// what earlier ones left. A bad line, an unknown setting or a failed picture write throws
// LineError, which the loop in runFilePreview catches to report the line number and end the run
// with exit code 1.
struct LineError {
    std::string message;
};

// Any key of "Setting.ini", SECTION/KEY, as the file reader takes it (the
// preview reads the import's DXF and PLT keys and "AutoHoriMirror").
void setSetting(CKSetting& s, const std::string& key, const std::string& value)
{
    // The split is at the first slash, so "A/B/C" means section A and key "B/C". A key without a
    // slash ends in the same error as one the settings refuse.
    const size_t slash = key.find('/');
    if (slash != std::string::npos &&
        s.setSettingIniValue(CString(orvextool::wide(key.substr(0, slash).c_str()).c_str()),
                             CString(orvextool::wide(key.substr(slash + 1).c_str()).c_str()),
                             CString(orvextool::wide(value.c_str()).c_str())))
        return;
    throw LineError{"unknown setting " + key};
}

std::string stateLine(CKfiledialogEx& d, int n)
{
    CKRootCompound* tree = d.getPreviewTree();
    int elements = 0;
    // The dash stays both without a preview tree and with a tree whose box is not valid.
    std::string box = "-";
    if (tree != nullptr) {
        elements = tree->getChildElementList() != nullptr ? static_cast<int>(tree->getChildElementList()->GetCount()) : 0;
        const CKRect b = tree->getBBox();
        if (b.isValid()) {
            char text[160];
            // Six decimals of a very large coordinate can exceed the buffer; snprintf then cuts
            // the text instead of writing past its end.
            std::snprintf(text, sizeof text, "%.6f,%.6f,%.6f,%.6f", b.left, b.top, b.right, b.bottom);
            box = text;
        }
    }
    char line[300];
    std::snprintf(line, sizeof line, "%d: reads=%d elements=%d box=%s layers=%d", n, d.getReadCount(), elements,
                  box.c_str(), d.getPalette()->getCount());
    return line;
}

int runFilePreview(int argc, char** argv)
{
    const char* usage = "usage: filepreview script SCRIPT [--size WxH]";
    if (argc < 2 || std::strcmp(argv[0], "script") != 0)
        return fail(2, usage);
    long width = 300, height = 240;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            const std::string size = argv[++i];
            // For "300x240" the x is at index 3, giving 300 and 240. Each side must lie between 1
            // and MAX_SIDE.
            const size_t x = size.find('x');
            if (x == std::string::npos ||
                !orvextool::parseLong(size.substr(0, x).c_str(), 1, CImageDC::MAX_SIDE, width) ||
                !orvextool::parseLong(size.substr(x + 1).c_str(), 1, CImageDC::MAX_SIDE, height))
                return fail(2, "bad size, want WxH");
        } else {
            return fail(2, std::string("unknown argument ") + argv[i]);
        }
    }
    claimStandardOutputNamedIn(argv[1]);
    std::ifstream script(argv[1]);
    if (!script)
        return fail(1, std::string("cannot read ") + argv[1]);
    orvextool::DocSession session;
    CKfiledialogEx dialog(TRUE);
    // The dialog gets the same settings object that "setting" lines change, and it is attached
    // before the first event runs.
    dialog.setSetting(&session.setting());
    // Made once and not cleared between events here, so a later paint starts on the pixels of the
    // one before.
    CImageDC picture(static_cast<int>(width), static_cast<int>(height), 0xFFFFFF);
    picture.setRecording(false);
    picture.SetAntialias(false);
    std::string line;
    int n = 0;
    while (std::getline(script, line)) {
        // Counts blank and comment lines too, so the printed number is the line's position in the
        // script: an event after two comment lines prints "3:".
        ++n;
        std::istringstream in(line);
        std::vector<std::string> w;
        // Words split at white space, so a path or value containing a blank becomes several words
        // and the line is rejected.
        for (std::string word; in >> word;)
            w.push_back(word);
        // The empty test has to come first, since w[0] does not exist on a blank line.
        if (w.empty() || w[0][0] == '#')
            continue;
        try {
            const std::string& op = w[0];
            if (op == "select" && w.size() == 2) {
                dialog.onFileNameChange(CString(orvextool::filePath(w[1].c_str()).c_str()));
            } else if (op == "preview" && w.size() == 2 && (w[1] == "0" || w[1] == "1")) {
                dialog.onPreviewCheck(w[1] == "1");
            } else if (op == "setting" && w.size() == 3) {
                setSetting(session.setting(), w[1], w[2]);
            } else if (op == "paint" && w.size() <= 2) {
                // Paints even when no output file is named, so the effect of a paint on the
                // dialog's state can be checked alone.
                dialog.previewWindow().onPaint(&picture, CRect(0, 0, static_cast<int>(width), static_cast<int>(height)));
                if (w.size() == 2 && !picture.SaveAsPng(w[1].c_str()))
                    throw LineError{orvextool::cannotWrite(w[1], errno)};
            } else {
                throw LineError{"bad line (select PATH, preview 0|1, setting SECTION/KEY VALUE, paint [OUT.png])"};
            }
        } catch (const LineError& e) {
            // Pushes out the state lines printed so far before the failure is reported.
            std::fflush(stdout);
            return fail(1, "line " + std::to_string(n) + ": " + e.message);
        }
        std::printf("%s\n", stateLine(dialog, n).c_str());
        // Flushed per event, so a run that dies later still shows the last event it completed.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

TOOL_COMMAND("filepreview",
             "filepreview script SCRIPT [--size WxH]\n"
             "the open dialog's preview (window WxH pixels, 300x240; settings as doc loads them) on a\n"
             "script: select PATH, preview 0|1, setting SECTION/KEY VALUE, paint [OUT.png]; prints\n"
             "\"N: reads=R elements=E box=L,T,R,B|- layers=C\" after each",
             runFilePreview);
