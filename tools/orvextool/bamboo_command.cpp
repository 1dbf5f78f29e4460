// orvextool bamboo: the focus-head tools of the bamboo runner: one focus
// measurement against a controller, the head-lift test job, a job engraved
// with focus following over height maps read from files, and the height of
// a height map at a point.
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/bamboo_runner.h"
#include "orvex/armctl/link_texts.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/document/document.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/path_map.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace orvextool;

namespace {

int usage()
{
    return fail(2, "usage: bamboo measure|lift --port P [--host H] [--no-ping] [--params-ok] [--offset MM]"
                   " [--device N]\n"
                   "       bamboo compile DOC -o OUT.vru --map I:FILE... [--device N]\n"
                   "       bamboo height FILE X Y");
}

// FILE: "ROWS COLS XMIN YMIN XMAX YMAX", then ROWS lines of COLS heights.
bool readHeightMap(const char* path, CKZHeightMap& map, std::string& why)
{
    // Numbers are read with >>, which skips any white space, so the line breaks of the file carry
    // no meaning and numbers after the last height are not looked at. On failure the map may be
    // partly filled and why holds the message; the callers then drop the map.
    std::ifstream in(utf8(filePath(path)));
    if (!in) {
        why = std::string("cannot read ") + path;
        return false;
    }
    // The counts are checked before anything is allocated from them. A negative count fails the
    // test against 2, so the casts to size_t below cannot turn it into a huge size.
    if (!(in >> map.rows >> map.columns >> map.minimum.x >> map.minimum.y >> map.maximum.x >> map.maximum.y) ||
        map.rows < 2 || map.columns < 2 || map.rows > 100000 || map.columns > 100000) {
        why = std::string(path) + ": the first line must be ROWS COLS XMIN YMIN XMAX YMAX, both counts at least 2";
        return false;
    }
    // Shapes the table as rows of columns, so the loops fill it in file order: with 2 rows and 3
    // columns, the fourth number becomes heights[1][0].
    map.heights.assign(static_cast<size_t>(map.rows), std::vector<double>(static_cast<size_t>(map.columns)));
    for (auto& row : map.heights) {
        for (double& h : row) {
            if (!(in >> h)) {
                why = std::string(path) + ": fewer heights than ROWS x COLS";
                return false;
            }
        }
    }
    return true;
}

// argv[0] is still the word "height", so FILE, X and Y make four arguments.
int heightCommand(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    CKZHeightMap map;
    std::string why;
    if (!readHeightMap(argv[1], map, why))
        return fail(1, "bamboo height: " + why);
    char* endX = nullptr;
    char* endY = nullptr;
    const double x = std::strtod(argv[2], &endX);
    const double y = std::strtod(argv[3], &endY);
    if (*endX != '\0' || *endY != '\0')
        return usage();
    // Starts at 0 so that there is a defined value to print should heightAt leave h alone.
    double h = 0.0;
    map.heightAt(CKPoint(x, y), h);
    std::printf("%.6f\n", h);
    return 0;
}

// The settings and kernel of a tool command, and the device it names (the
// current one, else a default ARM device).
struct BambooSession {
    CKSetting setting;
    // The application setting that was in force before this session; the destructor puts it back.
    CKSetting* previous = nullptr;
    // Filled only when device() has to make a default device. Devices found in the setting are not
    // put here, as they belong to the setting.
    std::unique_ptr<CKDevice> owned;
    // The kernel is started before the settings are loaded, and the setting becomes the
    // application's only once it is loaded. setAppSetting hands back the one it replaces.
    BambooSession()
    {
        CKKelmBase::initialize();
        setting.loadAll();
        orvextool::resultUses(&setting);
        previous = setAppSetting(&setting);
    }
    // The setting is a member and dies with the session, so the application must be pointed back
    // at the previous one first, or it would keep a dangling pointer.
    ~BambooSession()
    {
        setAppSetting(previous);
        CKKelmBase::cleanUp();
    }
    // A copy would restore the setting and clean up the kernel a second time.
    BambooSession(const BambooSession&) = delete;
    BambooSession& operator=(const BambooSession&) = delete;
    // A negative index means that no device was named. A named index that yields null is passed on
    // as null and not replaced by another device, so callers must test the result.
    CKDevice* device(long index)
    {
        if (index >= 0) {
            CKDevice* d = setting.getDevice(static_cast<int>(index));
            orvextool::resultUses(nullptr, d);
            return d;
        }
        if (CKDevice* d = setting.getCurrentDevice())
            return d;
        // The session keeps this device, so the pointer is good only as long as the session lives.
        owned.reset(CKDevice::newDefaultArmDevice());
        return owned.get();
    }
};

// Serves both measure and lift, which share the options, the link and the runner and differ only
// in the runner call and its messages. Options are checked in full before the session is made or a
// connection is opened.
int linkCommand(bool measure, int argc, char** argv)
{
    std::string host = "127.0.0.1";
    // -1 marks a port or a device that was not given. The port is then an error, while the device
    // falls back to the session's choice.
    long port = -1, device = -1, offset = 0;
    bool noPing = false, paramsOk = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // An option whose value is missing or out of range matches no branch and ends in the usage
        // text. --offset does the same for lift, because measure is part of its condition.
        if (opt == "--port" && parseLong(v, 0, 65535, port))
            ++i;
        else if (opt == "--host" && v != nullptr && *v != '\0')
            host = argv[++i];
        else if (opt == "--device" && parseLong(v, 0, 1000000, device))
            ++i;
        else if (measure && opt == "--offset" && parseLong(v, 0, 100000, offset))
            ++i;
        else if (opt == "--no-ping")
            noPing = true;
        else if (opt == "--params-ok")
            paramsOk = true;
        else
            return usage();
    }
    if (port < 0)
        return usage();

    BambooSession session;
    CKSetting& setting = session.setting;
    CKDevice* d = session.device(device);
    if (d == nullptr)
        return fail(1, "bamboo: there is no device " + std::to_string(device));
    const CString mismatch = armLinkString(IDS_PARAMETERS_MISMATCH);
    // The boxes are answered by comparing their text. The parameter mismatch question gets Cancel
    // unless --params-ok was given, and every other box gets OK.
    BoxScript boxes([&](const CString& text) { return text == mismatch && !paramsOk ? IDCANCEL : IDOK; });
    ReachabilityScope reach(noPing);

    // As the scan page does it: the link, a cached job file and the runner.
    CKSocketIOJobExporter socket(CString(wide(host.c_str()).c_str()), static_cast<int>(port),
                                 d->getNetSetting()->m_iTimeout);
    const std::string cache = platform::programFolder() + "job.tmp";
    // The exporter is made with new and handed to the runner; nothing here deletes it. The socket
    // is a local declared before the runner, so it is still there when the runner is destroyed.
    auto* file = new CKFileCachedJobExporter(CString(wide(cache.c_str()).c_str()), false);
    CKDoc doc;
    CKArmBambRunner runner(&doc, CString(L"RealTest"), file, &socket, &setting, nullptr);
    runner.useDevice(d);
    // The link must be up before either runner call below, since both work over this socket.
    // Failing here returns at once, without the closing step at the end.
    if (!socket.connectWithWait())
        return fail(1, "bamboo: Connections is failed,please check the communication setting is all right.");
    int rc = 0;
    try {
        if (measure) {
            uint16_t value = 0;
            // value is an output that is of use even when the result is false: with a bad checksum
            // it is still printed, and lastSamples tells that case from a plain failure.
            const bool good = runner.runFocusMeasurement(&socket, static_cast<unsigned>(offset), value);
            if (good) {
                std::printf("sensor %u\n", value);
            } else if (runner.lastSamples() == CKArmBambRunner::Samples::BadSum) {
                std::printf("sensor %u, bad checksum\n", value);
                rc = 2;
            } else {
                rc = fail(1, "bamboo measure: fail to test");
            }
        } else if (runner.runFocusTestJob(&socket)) {
            std::printf("lift sent\n");
        } else {
            rc = fail(1, "bamboo lift: faile");
        }
    } catch (const CKException& e) {
        rc = fail(1, "bamboo: " + utf8(e.getMessage().GetString()));
    }
    // The connection is closed whatever happened before, because the call stands first in the
    // condition. A failure to close changes the status only if all else went well, so a 2 for a
    // bad checksum stays 2.
    if (!socket.closeConnection() && rc == 0)
        rc = fail(1, "bamboo: Fail to close connection");
    std::fflush(stdout);
    return rc;
}

// DOC must come first, directly after the word compile, while the options may follow in any order.
// Problems in the arguments are reported before the session is made, but the map files are read
// only once the document is open.
int compileCommand(int argc, char** argv)
{
    const char* docArg = argc > 1 ? argv[1] : nullptr;
    const char* out = nullptr;
    long device = -1;
    std::vector<std::pair<long, std::string>> maps;
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (opt == "-o" && v != nullptr) {
            out = argv[++i];
        } else if (opt == "--device" && parseLong(v, 0, 1000000, device)) {
            ++i;
        } else if (opt == "--map" && v != nullptr) {
            // One or more I:FILE after the option.
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                // Items are taken up to the next argument that starts with a dash, so "--map
                // 0:a.txt 2:b.txt -o out.vru" gives two maps and leaves -o to the outer loop. A
                // map item therefore cannot start with a dash itself.
                const std::string item = argv[++i];
                // Only the first colon separates, so a file name may hold more of them:
                // "0:C:\maps\a.txt" gives index 0 and the file "C:\maps\a.txt".
                const size_t colon = item.find(':');
                long index = -1;
                if (colon == std::string::npos || colon + 1 >= item.size() ||
                    !parseLong(item.substr(0, colon).c_str(), 0, 1000000000, index))
                    return fail(2, "bamboo compile: --map takes I:FILE (I the root's child, from 0), not " + item);
                maps.emplace_back(index, item.substr(colon + 1));
            }
        } else {
            return usage();
        }
    }
    if (docArg == nullptr || docArg[0] == '-' || out == nullptr)
        return usage();

    BambooSession session;
    CKDevice* d = session.device(device);
    if (d == nullptr)
        return fail(1, "bamboo: there is no device " + std::to_string(device));
    const std::wstring docPath = filePath(docArg);
    CKDoc doc;
    if (!orvextool::openDocumentFile(doc, docPath))
        return fail(1, std::string("bamboo compile: cannot open ") + docArg);
    // The job is named after the file without its folders. Both kinds of slash count, and a path
    // with neither is used whole.
    const size_t slash = docPath.find_last_of(L"/\\");
    const CString name(slash == std::wstring::npos ? docPath.c_str() : docPath.c_str() + slash + 1);

    const std::string cache = platform::programFolder() + "job.tmp";
    auto* file = new CKFileCachedJobExporter(CString(wide(cache.c_str()).c_str()), false);
    // No socket is given here, unlike in linkCommand: this job goes to a file.
    CKArmBambRunner runner(&doc, name, file, nullptr, &session.setting, nullptr);
    runner.useDevice(d);
    // Nothing in the program measures surfaces: the maps come from files,
    // each registered for its element for this job only.
    CKObList* children = doc.getRootCompound() != nullptr ? doc.getRootCompound()->getChildElementList() : nullptr;
    for (const auto& [index, mapFile] : maps) {
        CObject* child = nullptr;
        // The bound is tested before FindIndex is used. An index past the end leaves child null.
        if (children != nullptr && index < children->GetCount())
            child = children->GetAt(children->FindIndex(static_cast<INT_PTR>(index)));
        // dynamic_cast turns null into null, so the one test below covers both a missing child and
        // an object that is not an element.
        auto* element = dynamic_cast<CKElement*>(child);
        if (element == nullptr)
            return fail(1, "bamboo compile: the document has no child " + std::to_string(index));
        CKZHeightMap map;
        std::string why;
        if (!readHeightMap(mapFile.c_str(), map, why))
            return fail(1, "bamboo compile: " + why);
        // The map is tied to the element and not to the index, so it goes to the child that the
        // root has at that place in the opened document.
        runner.scanSetting().setHeightMap(element, map);
    }
    const std::wstring outPath = filePath(out);
    // Boxes go to standard error; questions take their first answer.
    BoxScript boxes([](const CString&) { return IDOK; });
    runner.run(0.0, 100.0, outPath.c_str());
    runner.scanSetting().clearHeightMaps();
    // The result of the run is asked of the runner afterwards, since run itself is not looked at
    // for one.
    if (!runner.isJobDone())
        return fail(1, std::string("bamboo compile: no job written to ") + out);
    std::printf("compiled \"%s\" %u bytes\n", utf8(name.GetString()).c_str(), runner.getJobLength());
    std::fflush(stdout);
    return 0;
}

// The handlers get the arguments with the subcommand still in front, which is why their own
// parsing starts at index 1.
int bambooCommand(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    const std::string cmd = argv[0];
    if (cmd == "height")
        return heightCommand(argc, argv);
    if (cmd == "measure" || cmd == "lift")
        return linkCommand(cmd == "measure", argc, argv);
    if (cmd == "compile")
        return compileCommand(argc, argv);
    return usage();
}

} // namespace

TOOL_COMMAND("bamboo",
             "bamboo measure --port P [--host H] [--no-ping] [--params-ok] [--offset MM] [--device N]\n"
             "bamboo lift --port P [--host H] [--no-ping] [--params-ok] [--device N]\n"
             "bamboo compile DOC -o OUT.vru --map I:FILE... [--device N]\n"
             "bamboo height FILE X Y\n"
             "measure: one focus measurement of the bamboo runner (the \"FocusTest\" job downloaded, the\n"
             "answer awaited up to 30 s and evaluated); prints 'sensor V' (exit 0), 'sensor V, bad checksum'\n"
             "(exit 2) or the failure (exit 1). lift: the head-lift test job. compile: DOC's bitmaps and\n"
             "engraving areas engraved with focus following into OUT, the height map of the root's child I\n"
             "(counted from 0) read from FILE; prints 'compiled \"NAME\" N bytes'. height: the height map of FILE\n"
             "(first line ROWS COLS XMIN YMIN XMAX YMAX, then ROWS lines of COLS heights in mm) at X Y,\n"
             "printed %.6f",
             bambooCommand);
