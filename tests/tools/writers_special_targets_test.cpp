// Every writer of shapetool and orvextool that takes an output path (taken
// from their help texts), into every kind of target a scripter names: a
// regular file (the reference), the tool's own standard output through a
// link of the test's own (read through a pipe, and sent to a file by ">" and
// by ">>"), a FIFO another thread reads, a null device of the test's own
// and open files' links named with and without the writer's extension, a
// name of 255 bytes and a name that differs only in letter case from a file
// there. Each gets the bytes of the regular file and nothing else (the
// tool's own lines go to standard error), exits as it does into the regular
// file, leaves the device a device, the link a link and the FIFO a FIFO,
// and makes or changes nothing beside them.
// The same writers into folders and files of non-ASCII names write the same
// bytes there; into targets they cannot write (a folder that is not there, a
// pipe whose reader has gone, a read-only file) they exit 1 naming the
// output and why.
#include "armctl/armsim_fixture.h"
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kSource = std::string(ORVEX_TEST_DATA) + "/../..";
const std::string kHershey = "/usr/share/hershey-fonts/rowmans.jhf";

// One writer: the tool and its arguments, in which "@OUT" is the output
// path, "@F/" the folder of the fixtures named in `needs`, "@SRC" the
// source tree, "@DATA" the test data, "@AUX" the name (without its
// extension) of a regular file for the run's other outputs, "@PORT" the controller simulator's port, "@ARM", "@RD" and
// "@CAL" the devices of those fixtures and "@SCRIPT" a file holding
// `script` (with the same words replaced).
// What changes from one run of a writer to the next.
enum class Varies {
    Nothing,
    Guid,   // a DXF file's fingerprint GUID
    Stamp,  // an ARM job's time of compilation (and so its sums): a few bytes
};

struct Writer {
    const char* name;
    const char* ext;  // the output's extension: some writers choose the format by it
    std::vector<std::string> args;
    std::vector<std::string> needs = {};
    std::string script = "";
    Varies varies = Varies::Nothing;
    // The format is chosen by the name's extension: a name without one gets
    // another form, so only what happened (exit status, targets kept) is
    // compared there.
    bool byName = false;
    // The exit status into a regular file: a download that fails keeps the
    // job offline and says so with 1.
    int status = 0;
    // Faults of the controller simulator (armsim's --fault texts).
    std::vector<std::string> faults = {};
    // The writer adds to what a file holds (a log): standard output sent
    // to a file by ">>" gets what a regular file holding the same gets.
    bool appends = false;
};

void PrintTo(const Writer& w, std::ostream* os)
{
    *os << w.name;
}

std::string square(int l, int t, int r, int b)
{
    const auto n = [](int v) { return std::to_string(v); };
    return "CKPath(clr=0,sx=" + n(l) + ",sy=" + n(t) + ",sl=CKObList(e=CKLineTo(x=" + n(r) + ",y=" + n(t) +
           "),e=CKLineTo(x=" + n(r) + ",y=" + n(b) + "),e=CKLineTo(x=" + n(l) + ",y=" + n(b) + "),e=CKLineTo(x=" +
           n(l) + ",y=" + n(t) + ")))";
}

const std::string kLine = "add CKPath(clr=0,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=10,y=0),e=CKLineTo(x=10,y=5)))\n";
const std::string kDrawing = "@SRC/samples/drawing.txt";

const std::vector<Writer> kWriters = {
    // shapetool: imports, exports through the import library, renders,
    // the geometry commands' drawings, pictures and fonts.
    {"ShapetoolImport", ".txt", {"shapetool", "import", "@SRC/samples/panel.dxf", "-o", "@OUT"}},
    {"ShapetoolDxf", ".txt", {"shapetool", "dxf", "@SRC/samples/panel.dxf", "-o", "@OUT"}},
    {"ShapetoolSaveTap", ".tap", {"shapetool", "save-tap", kDrawing, "-o", "@OUT"}},
    {"ShapetoolSaveDxf", ".dxf", {"shapetool", "save-dxf", kDrawing, "-o", "@OUT"}, {}, "", Varies::Guid},
    {"ShapetoolSaveAi", ".ai", {"shapetool", "save-ai", kDrawing, "-o", "@OUT"}},
    {"ShapetoolRender", ".png", {"shapetool", "render", "--size", "200", kDrawing, "-o", "@OUT"}},
    {"ShapetoolScramble", ".txt", {"shapetool", "scramble", kDrawing, "@OUT"}},
    {"ShapetoolUnscramble", ".txt", {"shapetool", "unscramble", "@F/scrambled.txt", "@OUT"}, {"scrambled.txt"}},
    {"ShapetoolSpline", ".txt", {"shapetool", "spline", "0,0", "10,5", "20,0", "-o", "@OUT"}},
    {"ShapetoolThin", ".txt", {"shapetool", "thin", "--tolerance", "1", "--roughness", "3", "@DATA/fit/lines.txt", "-o", "@OUT"}},
    {"ShapetoolSmooth", ".txt", {"shapetool", "smooth", "@DATA/smooth/shapes.txt", "-o", "@OUT"}},
    {"ShapetoolOffset", ".txt", {"shapetool", "offset", "--distance", "1", kDrawing, "-o", "@OUT"}},
    {"ShapetoolWrapup", ".txt", {"shapetool", "wrapup", "--distance", "1", kDrawing, "-o", "@OUT"}},
    {"ShapetoolPenwidth", ".txt", {"shapetool", "penwidth", "--width", "1", kDrawing, "-o", "@OUT"}},
    {"ShapetoolLoops", ".txt", {"shapetool", "loops", kDrawing, "-o", "@OUT"}},
    {"ShapetoolOverlay", ".txt", {"shapetool", "overlay", kDrawing, "-o", "@OUT"}},
    {"ShapetoolOverlayClip", ".txt", {"shapetool", "overlay", "--clip", kDrawing, kDrawing, "-o", "@OUT"}},
    {"ShapetoolWeld", ".txt", {"shapetool", "weld", kDrawing, "-o", "@OUT"}},
    {"ShapetoolDiff", ".txt", {"shapetool", "diff", kDrawing, kDrawing, "-o", "@OUT"}},
    {"ShapetoolEnclosed", ".txt", {"shapetool", "enclosed", kDrawing, kDrawing, "-o", "@OUT"}},
    {"ShapetoolVectorize", ".txt", {"shapetool", "vectorize", "@F/ras.bmp", "-o", "@OUT"}, {"ras.bmp"}},
    {"ShapetoolBmpclean", ".bmp", {"shapetool", "bmpclean", "--holes", "@F/ras.bmp", "-o", "@OUT"}, {"ras.bmp"}},
    {"ShapetoolShx", ".txt", {"shapetool", "shx", "@SRC/Font/EN/romans.shx", "AB", "-o", "@OUT"}},
    {"ShapetoolHersheyShx", ".shx", {"shapetool", "hershey-shx", "roman", kHershey, "@OUT"}},
    {"ShapetoolHanziShx", ".shx", {"shapetool", "hanzi-shx", "@DATA/hanzi", "@OUT"}},

    // orvextool: documents, as the tools and as the program's Save As
    // write them (also in the import library's formats).
    {"DocNew", ".dru", {"orvextool", "doc", "new", "@OUT"}},
    {"DocRoundtrip", ".dru", {"orvextool", "doc", "roundtrip", "@SRC/samples/panel.dxf", "@OUT"}},
    {"DocExportAi", ".ai", {"orvextool", "doc", "export", "@SRC/samples/panel.dxf", "@OUT", "--as", "ai"}},
    {"DocExportTap", ".tap", {"orvextool", "doc", "export", "@SRC/samples/panel.dxf", "@OUT", "--as", "tap"}},
    {"DocEdit", ".dru", {"orvextool", "doc", "edit", "@F/area.dru", "@SCRIPT", "-o", "@OUT"}, {"area.dru"},
     kLine + "save\n"},
    {"SaveAsDocument", ".dru", {"orvextool", "doc", "edit", "--new", "@SCRIPT"}, {}, kLine + "answer file @OUT\nfilesaveas\n"},
    {"SaveAsGcode", ".tap", {"orvextool", "doc", "edit", "--new", "@SCRIPT"}, {}, kLine + "answer file @OUT\nfilesaveas\n",
     Varies::Nothing, true},
    {"SaveAsAi", ".ai", {"orvextool", "doc", "edit", "--new", "@SCRIPT"}, {}, kLine + "answer file @OUT\nfilesaveas\n",
     Varies::Nothing, true},
    {"Import", ".dru", {"orvextool", "import", "@SRC/samples/panel.dxf", "-o", "@OUT"}},
    {"ElementFrame", ".dru", {"orvextool", "element", "frame", "-o", "@OUT"}, {}, "", Varies::Nothing, true},
    {"ElementSpline", ".dru", {"orvextool", "element", "spline", "0,0", "10,10", "20,0", "-o", "@OUT"}, {}, "",
     Varies::Nothing, true},
    {"ElementRender", ".png", {"orvextool", "element", "render", "--scale", "4", "@F/ras.bmp", "-o", "@OUT"}, {"ras.bmp"}},
    {"Text", ".dru", {"orvextool", "text", "--font", "DejaVu Sans", "AB", "-o", "@OUT"}},
    {"Label", ".dru", {"orvextool", "label", "--font", "DejaVu Sans", "A", "B", "C", "-o", "@OUT"}},
    {"BitmapMirror", ".bmp", {"orvextool", "bitmap", "mirror", "h", "@F/ras.bmp", "-o", "@OUT"}, {"ras.bmp"}, "",
     Varies::Nothing, true},
    {"BitmapVectorize", ".dru", {"orvextool", "bitmap", "vectorize", "@F/ras.bmp", "-o", "@OUT"}, {"ras.bmp"}},
    {"Order", ".dru", {"orvextool", "order", "@F/panel.dru", "bands", "-o", "@OUT"}, {"panel.dru"}, "", Varies::Nothing,
     true},
    {"DialogDocument", ".dru", {"orvextool", "dialog", "text", "@SCRIPT", "-o", "@OUT"}, {}, "set 1169 Hi\nclick 1\n"},
    {"LgpGen", ".lgp",
     {"orvextool", "lgp", "gen", "dot", "m_dGridWidth=10", "m_dGridHeight=10", "m_dRowDistance=5", "-o", "@OUT"}, {}, "",
     Varies::Nothing, true},
    {"MotionctrlCat", ".txt", {"orvextool", "motionctrl", "cat", "@F/mc.txt", "-o", "@OUT"}, {"mc.txt"}},
    {"LayerArchive", ".arc", {"orvextool", "layer", "roundtrip", "@F/cut.txt", "--archive", "@OUT"}, {"cut.txt"}},
    {"UspFile", ".USP",
     {"orvextool", "machine-settings", "page", "motion", "--device", "@ARM", "--usp", "@OUT", "set", "1209=1500", "click",
      "1132"},
     {"arm"}},
    {"LogReport", ".tmp", {"orvextool", "log", "report", "@OUT"}, {}, "", Varies::Nothing, false, 0, {}, true},
    // Settings files an operator names: one key, a preset, a layer's ini
    // form (written key by key into a regular file).
    {"IniSet", ".ini", {"orvextool", "ini", "set", "@OUT", "SEC", "Key", "Value"}},
    {"LgpPresetNew", ".ini", {"orvextool", "lgp", "preset", "new", "dot", "@OUT"}},
    {"LayerIni", ".ini", {"orvextool", "layer", "roundtrip", "@F/cut.txt", "--ini", "@OUT", "Layer"}, {"cut.txt"}},
    {"SpeedcurveOpen", ".bin", {"orvextool", "speedcurve", "open", "@F/curve.bin", "-o", "@OUT"}, {"curve.bin"}},

    // Pictures and previews.
    {"Raster", ".pbm", {"orvextool", "raster", "@F/area.dru", "--dpi", "25.4", "--pulses", "254", "-o", "@OUT"}, {"area.dru"}},
    {"ViewRender", ".png", {"orvextool", "view", "render", "@F/panel.dru", "--size", "200x150", "-o", "@OUT"}, {"panel.dru"}},
    {"ViewRasterize", ".bmp",
     {"orvextool", "view", "rasterize", "@F/area.dru", "--element", "1", "--px", "40x40", "-o", "@OUT"}, {"area.dru"}},
    {"ViewScript", ".dru", {"orvextool", "view", "script", "@F/area.dru", "@SCRIPT", "-o", "@OUT"}, {"area.dru"}, "print\n"},
    {"ViewScriptPaint", ".png", {"orvextool", "view", "script", "@F/panel.dru", "@SCRIPT"}, {"panel.dru"}, "paint @OUT\n"},
    {"ViewctrlPaint", ".png", {"orvextool", "viewctrl", "script", "@SCRIPT"}, {"panel.dru"}, "add @F/panel.dru\npaint @OUT\n"},
    {"FilepreviewPaint", ".png", {"orvextool", "filepreview", "script", "@SCRIPT"}, {"panel.dru"},
     "select @F/panel.dru\npreview 1\npaint @OUT\n"},
    {"DialogPreview", ".png", {"orvextool", "dialog", "text", "@SCRIPT"}, {}, "set 1169 Hi\npreview @OUT\nclick 1\n"},
    {"LgpDraw", ".png", {"orvextool", "lgp", "draw", "@F/grid.lgp", "-o", "@OUT"}, {"grid.lgp"}},
    {"SpeedcurveChart", ".png", {"orvextool", "speedcurve", "chart", "@F/curve.bin", "--size", "60x60", "-o", "@OUT"}, {"curve.bin"}},
    {"JobRunPreview", ".png", {"orvextool", "job", "run", "preview", "@F/panel.dru", "--device", "@ARM", "--png", "@OUT"},
     {"panel.dru", "arm"}},
    {"RdPreview", ".png", {"orvextool", "rd", "preview", "@F/panel.dru", "--device", "@RD", "--sleeps", "--png", "@OUT"},
     {"panel.dru", "rd"}},

    // ARM jobs.
    {"JobCompile", ".vru", {"orvextool", "job", "compile", "@F/area.dru", "--device", "@ARM", "-o", "@OUT"},
     {"area.dru", "arm"}, "", Varies::Stamp},
    {"JobCompilePreview", ".png",
     {"orvextool", "job", "compile", "@F/panel.dru", "--device", "@ARM", "-o", "@AUX.vru", "--preview", "@OUT"},
     {"panel.dru", "arm"}},
    {"JobCompileRecord", ".dru",
     {"orvextool", "job", "compile", "@F/area.dru", "--device", "@ARM", "-o", "@AUX.vru", "--record", "@OUT"},
     {"area.dru", "arm"}},
    {"JobOfflineArm", ".vru", {"orvextool", "job", "offline", "@F/panel.dru", "--device", "@ARM", "-o", "@OUT"},
     {"panel.dru", "arm"}, "", Varies::Stamp},
    {"BambooCompile", ".vru",
     {"orvextool", "bamboo", "compile", "@F/area.dru", "-o", "@OUT", "--map", "1:@F/map.txt", "--device", "@ARM"},
     {"area.dru", "map.txt", "arm"}, "", Varies::Stamp},
    {"Calibrate", ".vru", {"orvextool", "calibrate", "--length", "12.5", "--device", "@CAL", "--offline", "@OUT"},
     {"cal"}, "", Varies::Stamp},
    {"Jobdump", ".txt", {"orvextool", "jobdump", "@F/job.vru", "-o", "@OUT"}, {"job.vru"}},
    {"Transfer", ".vru", {"orvextool", "transfer", "@F/job.vru", "@OUT", "--block", "4000"}, {"job.vru"}},
    // Downloads the controller refuses, kept as offline files (exit 1: the
    // download failed).
    {"JobDownloadOffline", ".VRU",
     {"orvextool", "job", "download", "@F/panel.dru", "--port", "@PORT", "--no-ping", "--device", "@ARM", "--params-ok",
      "--offline", "@OUT"},
     {"panel.dru", "arm"}, "", Varies::Stamp, false, 1, {"code,group=1,value=-1047"}},
    {"ArmDownloadOffline", ".VRU",
     {"orvextool", "arm", "--port", "@PORT", "--no-ping", "download", "@F/job.vru", "--name", "N1", "--params-ok",
      "--offline", "@OUT"},
     {"job.vru"}, "", Varies::Nothing, false, 1, {"code,group=1,value=-1047"}},
    {"JobDownloadPreview", ".png",
     {"orvextool", "job", "download", "@F/panel.dru", "--port", "@PORT", "--no-ping", "--device", "@ARM", "--preview", "@OUT"},
     {"panel.dru", "arm"}},

    // RD jobs.
    {"JobOfflineRd", ".rd", {"orvextool", "job", "offline", "@F/panel.dru", "--device", "@RD", "-o", "@OUT"}, {"panel.dru", "rd"},
     "", Varies::Nothing, false, 0, {}, false},
    {"RdBuild", ".rd", {"orvextool", "rd", "build", "@F/panel.dru", "--device", "@RD", "-o", "@OUT"}, {"panel.dru", "rd"}, "",
     Varies::Nothing, false, 0, {}, false},
    {"RdPreviewKeepJob", ".rd",
     {"orvextool", "rd", "preview", "@F/panel.dru", "--device", "@RD", "--sleeps", "--png", "@AUX.png", "--keep-job", "@OUT"},
     {"panel.dru", "rd"}},
    {"RdControllerDoc", ".rd", {"orvextool", "rd", "controller", "doc", "1", "-o", "@OUT"}, {"rd-doc"}},
    {"ExtendopRdjob", ".rd", {"orvextool", "extendop", "rdjob", "@OUT", "(name=,type=1,delay=250)"}, {}, "", Varies::Nothing,
     false, 0, {}, false},

    // What the controller sends: its system log, error file and speed curve.
    {"SyslogSave", ".txt",
     {"orvextool", "syslog", "--device", "@ARM", "--port", "@PORT", "--no-ping", "read", "--save", "@OUT"}, {"arm"}},
    {"SyslogError", ".bin",
     {"orvextool", "syslog", "--device", "@ARM", "--port", "@PORT", "--no-ping", "error", "-o", "@OUT"}, {"arm"}},
    {"SpeedcurveRead", ".bin",
     {"orvextool", "speedcurve", "--device", "@ARM", "--port", "@PORT", "--no-ping", "read", "-o", "@OUT"}, {"arm"}},
};

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Whether the output is the one expected, but for what varies from one run
// to the next.
bool sameOutput(const std::string& expected, const std::string& got, Varies varies)
{
    if (varies == Varies::Guid) {
        // Each "{HEX-HEX-...}" stands for any GUID.
        const auto withoutGuids = [](std::string text) {
            for (size_t at = 0; (at = text.find('{', at)) != std::string::npos; ++at) {
                const size_t end = text.find('}', at);
                if (end != std::string::npos &&
                    text.find_first_not_of("0123456789ABCDEF-", at + 1) == end && end > at + 1)
                    text.erase(at + 1, end - at - 1);
            }
            return text;
        };
        return withoutGuids(expected) == withoutGuids(got);
    }
    if (varies == Varies::Stamp) {
        if (expected.size() != got.size())
            return false;
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differ += expected[i] != got[i] ? 1 : 0;
        // The date and time in the file's records and the sums over them.
        return differ <= 32;
    }
    return expected == got;
}

struct ToolRun {
    bool timedOut = false;
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Where the tool's standard output goes: a pipe read here, or a file
// opened by ">" or by ">>"; and whether its descriptor 3 is open on a file
// (as "-o >(cat)" gives it /dev/fd/63).
enum class Sent { Pipe, Write, Append };

struct Streams {
    Sent sent = Sent::Pipe;
    std::string file;  // the file of Write and Append
    std::string fd3;   // opened for writing as descriptor 3 when not empty
};

// Runs the tool with the arguments, its standard error kept in a file. The
// time-out only ends a writer that hangs (a FIFO it opens twice), far beyond
// any run.
ToolRun runTool(const std::vector<std::string>& args, const std::string& errFile, const Streams& streams = {})
{
    std::string script = "err=$1 out=$2 fd3=$3; shift 3; ";
    if (!streams.fd3.empty())
        script += "exec 3>\"$fd3\"; ";
    script += "exec \"$0\" \"$@\" 2>\"$err\"";
    if (streams.sent == Sent::Write)
        script += " >\"$out\"";
    else if (streams.sent == Sent::Append)
        script += " >>\"$out\"";
    std::vector<std::string> argv = {"/bin/sh", "-c", script, std::string(ORVEX_BIN_DIR) + "/" + args.front(), errFile,
                                     streams.file, streams.fd3};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    ToolRun run;
    const platform::ProcessResult r = platform::runProcess(argv, 240000, &run.out);
    EXPECT_TRUE(r.started);
    run.timedOut = r.timedOut;
    run.exitCode = r.exitCode;
    run.err = fileBytes(errFile);
    return run;
}

// Reads a FIFO to its end in a thread of its own.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : m_path(path), m_thread([this] { read(); }) {}
    // What came once the writer closed it. A writer that never opened it
    // (it failed first) lets the reader go here.
    std::string bytes()
    {
        while (!m_done) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            std::this_thread::yield();
        }
        m_thread.join();
        return m_bytes;
    }

private:
    void read()
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char block[65536];
            for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
                if (n > 0)
                    m_bytes.append(block, static_cast<size_t>(n));
                else if (errno != EINTR)
                    break;
            }
            ::close(fd);
        }
        m_done = true;
    }

    std::string m_path;
    std::string m_bytes;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The fixtures the writers read, each made once for the process when a
// writer first needs it; "@F/" names their folder.
class Fixtures {
public:
    static Fixtures& get()
    {
        static Fixtures fixtures;
        return fixtures;
    }
    const std::string& folder() const { return m_folder; }
    // The word a device fixture stands for (its index).
    std::string value(const std::string& name) { return m_values[name]; }
    // Makes the fixture; false with `why` set when it cannot be made.
    bool need(const std::string& name, std::string& why)
    {
        if (m_made.count(name) != 0)
            return m_made[name];
        const bool made = make(name, why);
        m_made[name] = made;
        if (!made && why.empty())
            why = "the fixture " + name + " was not made";
        return made;
    }

private:
    Fixtures() : m_folder(platform::programFolder() + "special-fixtures/") { fs::create_directories(m_folder); }

    // Runs orvextool or shapetool for a fixture; its standard output.
    bool tool(std::vector<std::string> args, std::string& out, std::string& why)
    {
        const ToolRun r = runTool(args, m_folder + "fixture.err");
        out = r.out;
        if (r.exitCode == 0)
            return true;
        why = args[0] + " " + args[1] + " for a fixture: exit " + std::to_string(r.exitCode) + ": " + r.err;
        return false;
    }

    bool device(const std::string& name, const char* type, std::string& why, const char* ip = nullptr)
    {
        std::vector<std::string> args = {"orvextool", "device", "create", "--type", type, "--name", name};
        if (ip != nullptr)
            args.insert(args.end(), {"--ip", ip});
        std::string out;
        if (!tool(args, out, why))
            return false;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        m_values[name] = out;
        return true;
    }

    bool make(const std::string& name, std::string& why)
    {
        const std::string& f = m_folder;
        std::string out;
        if (name == "panel.dru")
            return tool({"orvextool", "doc", "roundtrip", kSource + "/samples/panel.dxf", f + name}, out, why);
        if (name == "area.dru") {
            // A path and an engraving area of a 4 mm square with a 2 mm hole.
            writeBytes(f + "area-script.txt", "add " + square(50, 50, 60, 60) +
                                                  "\nadd CKEngraveArea(engraveIndex=0,m_iEngraveType=0,cl=CKObList(e=" +
                                                  square(0, 0, 4, 4) + ",e=" + square(1, 1, 3, 3) + "))\nsave\n");
            return tool({"orvextool", "doc", "new", f + name}, out, why) &&
                   tool({"orvextool", "doc", "edit", f + name, f + "area-script.txt"}, out, why);
        }
        if (name == "ras.bmp")
            return need("area.dru", why) && tool({"orvextool", "view", "rasterize", f + "area.dru", "--element", "1",
                                                  "--px", "40x40", "-o", f + name},
                                                 out, why);
        if (name == "scrambled.txt")
            return tool({"shapetool", "scramble", kSource + "/samples/drawing.txt", f + name}, out, why);
        if (name == "grid.lgp")
            return tool({"orvextool", "lgp", "gen", "dot", "m_dGridWidth=10", "m_dGridHeight=10", "m_dRowDistance=5",
                         "-o", f + name},
                        out, why);
        if (name == "cut.txt") {
            if (!tool({"orvextool", "layer", "print", "cut", "--name", "A"}, out, why))
                return false;
            writeBytes(f + name, out);
            return true;
        }
        if (name == "mc.txt") {
            writeBytes(f + name, "CKMotionCtrlManager(m_sourceList=CKObList(e=CKMotionCtrlIO(PRD=CKMotionCtrl("
                                 "m_iIndex=0,m_sName=\"o\"),m_iBits=2,m_bHighValue=1,m_bDelay=0,m_dwTimeMS=1000,"
                                 "m_bDelayBefore=1)))");
            return true;
        }
        if (name == "map.txt") {
            // Two by two heights over the drawing, all 0.
            writeBytes(f + name, "2 2 -10 -10 100 100\n0 0\n0 0\n");
            return true;
        }
        if (name == "curve.bin") {
            // A speed curve of 30 samples: channel 1 all 500, the others 0.
            std::string bytes(4, '\0');
            bytes[0] = 30;
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 30; ++i)
                    bytes += ch == 0 ? std::string("\xF4\x01", 2) : std::string(2, '\0');
            writeBytes(f + name, bytes);
            return true;
        }
        if (name == "arm")
            return device(name, "59140000", why, "127.0.0.1");
        if (name == "rd")
            return device(name, "90220000", why);
        if (name == "cal")
            return device(name, "70140000", why);
        if (name == "job.vru")
            return need("arm", why) && need("panel.dru", why) &&
                   tool({"orvextool", "job", "compile", f + "panel.dru", "--device", value("arm"), "-o", f + name}, out,
                        why);
        if (name == "rd-doc")
            // A job stored in the virtual RD controller.
            return need("rd", why) && need("area.dru", why) &&
                   tool({"orvextool", "rd", "download", f + "area.dru", "--device", value("rd")}, out, why);
        why = "no fixture " + name;
        return false;
    }

    std::string m_folder;
    std::map<std::string, bool> m_made;
    std::map<std::string, std::string> m_values;
};

class SpecialTargets : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override
    {
        const Writer& w = GetParam();
        for (const std::string& a : w.args)
            if (a == kHershey && !fs::exists(kHershey))
                GTEST_SKIP() << "no Hershey fonts installed (" << kHershey << ")";
        for (const std::string& need : w.needs) {
            std::string why;
            ASSERT_TRUE(Fixtures::get().need(need, why)) << why;
        }
        for (const std::string& a : w.args)
            if (a == "@PORT") {
                armsim::Options o;
                o.haveLog = o.haveErrorFile = o.haveCurve = true;
                o.log = armsim::Bytes{'l', 'o', 'g', '\r', '\n'};
                o.errorFile = armsim::Bytes{'E', 0, 'R'};
                o.curve = armsim::Bytes(28);
                for (size_t i = 0; i < o.curve.size(); ++i)
                    o.curve[i] = static_cast<uint8_t>(i);
                for (const std::string& text : w.faults) {
                    armsim::Fault fault;
                    std::string error;
                    ASSERT_TRUE(armsim::parseFault(text, fault, error)) << error;
                    o.faults.push_back(fault);
                }
                m_sim = std::make_unique<Sim>(o);
            }
        m_dir = platform::programFolder() + "special/" + w.name + "/";
        m_runs = platform::programFolder() + "special-runs/" + w.name + "/";
        // Outside the program folder, whose own files are found without
        // regard to letter case: there every name is the operator's.
        m_caseDir = (fs::temp_directory_path() / ("orvex-case-" + std::to_string(::getpid()) + "-" + w.name)).string() + "/";
        for (const std::string& dir : {m_dir, m_runs, m_caseDir}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
    }

    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_caseDir, ec);
    }

    // The writer run with its output at `out`; `kind` names the run's files.
    ToolRun write(const std::string& out, const std::string& kind, Streams streams = {})
    {
        ToolRun r = runTool(argsFor(out, kind), m_runs + kind + ".err", streams);
        EXPECT_FALSE(r.timedOut) << kind << ": the writer hung";
        EXPECT_EQ(r.exitCode, GetParam().status) << kind << ": " << r.err;
        return r;
    }

    // The writer's arguments with its output at `out` (its script written).
    std::vector<std::string> argsFor(const std::string& out, const std::string& kind)
    {
        const Writer& w = GetParam();
        const auto words = [&](std::string text) {
            replaceAll(text, "@OUT", out);
            replaceAll(text, "@F/", Fixtures::get().folder());
            replaceAll(text, "@SRC", kSource);
            replaceAll(text, "@DATA", std::string(ORVEX_TEST_DATA));
            replaceAll(text, "@AUX", m_runs + kind + "-aux");
            replaceAll(text, "@PORT", m_sim ? std::to_string(m_sim->port()) : std::string());
            replaceAll(text, "@ARM", Fixtures::get().value("arm"));
            replaceAll(text, "@RD", Fixtures::get().value("rd"));
            replaceAll(text, "@CAL", Fixtures::get().value("cal"));
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& a : w.args) {
            if (a == "@SCRIPT") {
                const std::string script = m_runs + kind + ".script";
                writeBytes(script, words(w.script));
                args.push_back(script);
            } else {
                args.push_back(words(a));
            }
        }
        return args;
    }

    // The writer into a FIFO read by another thread, its output named
    // `out` (the FIFO itself or a name that leads to it); what the reader got.
    std::string writeIntoFifo(const std::string& fifo, const std::string& out, const std::string& kind,
                              Streams streams = {})
    {
        FifoReader reader(fifo);
        write(out, kind, streams);
        return reader.bytes();
    }

    // The folder's entries.
    static std::vector<std::string> entries(const std::string& dir)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir, m_runs, m_caseDir;
    std::unique_ptr<Sim> m_sim;
};

TEST_P(SpecialTargets, WritesTheBytesWhereNamedAndNothingElse)
{
    const Writer& w = GetParam();
    const std::string ext = w.ext;
    // The folder's entries as they should be: the targets, nothing beside.
    std::vector<std::string> kept;
    const auto expectKept = [&](const std::string& after) {
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(entries(m_dir), kept) << "after " << after << ": nothing made beside the targets";
    };

    // What it writes into a regular file.
    const std::string regular = m_dir + "regular" + ext;
    const ToolRun reference = write(regular, "regular");
    ASSERT_EQ(reference.exitCode, w.status) << reference.err;
    const std::string expected = fileBytes(regular);
    ASSERT_FALSE(expected.empty());
    fs::remove(regular);

    // A link of the test's own to standard output, which is a pipe read here
    // and then a file opened by ">" and by ">>": the output's bytes and
    // nothing else (the tool's own lines go to standard error), the link kept.
    const std::string link = m_dir + "stdout" + ext;
    fs::create_symlink("/proc/self/fd/1", link);
    kept.push_back("stdout" + ext);
    ToolRun r = write(link, "stdout");
    EXPECT_TRUE(sameOutput(expected, r.out, w.varies))
        << "through a pipe: " << r.out.size() << " bytes for " << expected.size() << "\n" << r.err;
    const std::string sent = m_runs + "sent";
    write(link, "stdout-write", {Sent::Write, sent});
    EXPECT_TRUE(sameOutput(expected, fileBytes(sent), w.varies))
        << "sent to a file by '>': " << fileBytes(sent).size() << " bytes for " << expected.size();
    const std::string before = "what the file held\n";
    std::string added = expected;
    if (w.appends) {
        writeBytes(regular, before);
        write(regular, "regular-held");
        added = fileBytes(regular);
        ASSERT_EQ(added.compare(0, before.size(), before), 0) << "the regular file lost what it held";
        added.erase(0, before.size());
        fs::remove(regular);
    }
    writeBytes(sent, before);
    write(link, "stdout-append", {Sent::Append, sent});
    const std::string appended = fileBytes(sent);
    EXPECT_TRUE(appended.compare(0, before.size(), before) == 0 &&
                sameOutput(added, appended.substr(std::min(before.size(), appended.size())), w.varies))
        << "sent to a file by '>>': " << appended.size() << " bytes for " << before.size() << " + " << added.size();
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("/proc/self/fd/1"));

    // A FIFO read by another thread: the same bytes, and it stays a FIFO.
    // Then the same FIFO as the tool's descriptor 3, named /proc/self/fd/3
    // (no extension): written as named.
    const std::string fifo = m_dir + "fifo" + ext;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0640), 0);
    kept.push_back("fifo" + ext);
    EXPECT_TRUE(sameOutput(expected, writeIntoFifo(fifo, fifo, "fifo"), w.varies)) << "a FIFO";
    const std::string opened = writeIntoFifo(fifo, "/proc/self/fd/3", "fd3", {Sent::Pipe, "", fifo});
    EXPECT_TRUE(w.byName || sameOutput(expected, opened, w.varies))
        << "/proc/self/fd/3: " << opened.size() << " bytes for " << expected.size();
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    expectKept("the links and the FIFO");

    // A name of 255 bytes, the longest a name may be: written as any other.
    const std::string longest = std::string(255 - ext.size(), 'n') + ext;
    write(m_dir + longest, "longest");
    EXPECT_TRUE(sameOutput(expected, fileBytes(m_dir + longest), w.varies)) << "a name of 255 bytes";
    kept.push_back(longest);
    expectKept("a name of 255 bytes");

    // A name that differs only in letter case from a file there: written as
    // named, the other file untouched.
    const std::string other = m_caseDir + "case" + ext;
    writeBytes(other, "precious\n");
    write(m_caseDir + "Case" + ext, "case");
    EXPECT_EQ(fileBytes(other), "precious\n") << "the file whose name differs in case was written over";
    EXPECT_TRUE(sameOutput(expected, fileBytes(m_caseDir + "Case" + ext), w.varies)) << "the name as given";
    EXPECT_EQ(entries(m_caseDir), (std::vector<std::string>{"Case" + ext, "case" + ext}));

    // A null device of the test's own, named with and without the
    // extension: written into, and the same device afterwards (not removed,
    // replaced or changed), with nothing beside it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node of the test's own needs the superuser";
    for (const std::string& name : {"null" + ext, std::string("null")}) {
        SCOPED_TRACE(name);
        const std::string null = m_dir + name;
        ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
        kept.push_back(name);
        struct stat node {};
        ASSERT_EQ(::lstat(null.c_str(), &node), 0);
        write(null, name);
        ASSERT_EQ(::lstat(null.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
        EXPECT_EQ(st.st_ino, node.st_ino);
        EXPECT_EQ(st.st_mode, node.st_mode);
        expectKept(name);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, SpecialTargets, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

// The writer run with its standard output a pipe whose reader has gone
// before it starts (SIGPIPE as a shell leaves it), its standard error kept.
ToolRun runIntoClosedPipe(const std::vector<std::string>& args, const std::string& errFile)
{
    ToolRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return run;
    }
    ::close(fds[0]);
    const std::string tool = std::string(ORVEX_BIN_DIR) + "/" + args.front();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (size_t i = 1; i < args.size(); ++i)
        argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipeSignal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (started != 0) {
        ADD_FAILURE() << "cannot run " << tool << ": " << std::strerror(started);
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = fileBytes(errFile);
    return run;
}

// Whether the text holds any of the phrases.
bool saysAny(const std::string& text, const std::vector<std::string>& phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const std::string& p) { return text.find(p) != std::string::npos; });
}

// The same writers, each into targets it cannot write.
using FailingTargets = SpecialTargets;

// A write that cannot be done fails the command (exit 1) with a message
// that names the output and why, and leaves nothing behind: into a folder
// that does not exist, into a pipe whose reader has gone (standard output
// through a link), and over a read-only file, which stays as it was.
TEST_P(FailingTargets, TellsWhyTheOutputCannotBeWritten)
{
    const Writer& w = GetParam();
    const std::string ext = w.ext;
    struct Case {
        const char* what;
        std::string out;
        std::string named;  // what the message names
        std::vector<std::string> causes;
    };
    const std::vector<Case> cases = {
        {"missing folder", m_dir + "missing/out" + ext, "out" + ext,
         {"its folder does not exist", std::strerror(ENOENT)}},
        {"closed pipe", m_dir + "stdout" + ext, "stdout" + ext,
         {"the pipe's reader has closed it", std::strerror(EPIPE)}},
        {"read-only file", m_dir + "kept" + ext, "kept" + ext, {"read-only", "Access was denied", std::strerror(EACCES)}},
    };
    fs::create_symlink("/proc/self/fd/1", m_dir + "stdout" + ext);
    writeBytes(m_dir + "kept" + ext, "precious\n");
    ::chmod((m_dir + "kept" + ext).c_str(), 0444);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = c.out.find("stdout") != std::string::npos
                              ? runIntoClosedPipe(argsFor(c.out, "pipe"), m_runs + "pipe.err")
                              : runTool(argsFor(c.out, "fail"), m_runs + "fail.err");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_TRUE(saysAny(r.err, c.causes)) << r.err;
    }
    EXPECT_EQ(fileBytes(m_dir + "kept" + ext), "precious\n");
    EXPECT_FALSE(fs::exists(m_dir + "missing"));
    EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"kept" + ext, "stdout" + ext})) << "nothing beside them";
}

INSTANTIATE_TEST_SUITE_P(Writers, FailingTargets, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

// Folders and files with letters of other scripts, some the narrow code
// page carries and some it does not: each writer writes there what it writes
// into a plainly named file, exits 0, and makes nothing beside it.
using NonAsciiFolders = SpecialTargets;

TEST_P(NonAsciiFolders, WritesThereAsIntoAPlainName)
{
    const Writer& w = GetParam();
    const std::string ext = w.ext;
    const std::string regular = m_dir + "regular" + ext;
    const ToolRun reference = write(regular, "regular");
    ASSERT_EQ(reference.exitCode, w.status) << reference.err;
    const std::string expected = fileBytes(regular);
    ASSERT_FALSE(expected.empty());
    struct Name {
        const char* folder;
        const char* file;
    };
    const Name names[] = {
        {"\u00fcn\u00ef", "out"},                    // Latin letters the code page partly lacks
        {"\u4e2d\u6587", "\u56fe\u7eb8"},            // all in the code page
        {"\u00e9\U0001F600", "\u00ef\u0e01"},         // beyond the code page and the 16-bit plane
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.folder);
        const std::string folder = m_dir + n.folder + "/";
        fs::create_directories(folder);
        const std::string out = folder + n.file + ext;
        write(out, "non-ascii");
        EXPECT_TRUE(sameOutput(expected, fileBytes(out), w.varies)) << "the output differs";
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(folder))
            beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{std::string(n.file) + ext}) << "nothing beside it";
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, NonAsciiFolders, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

} // namespace
