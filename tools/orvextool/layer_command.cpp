// orvextool layer: the text forms of the layer records (cut, engraving, cut
// layer), read from ini sections and record texts, written to ini sections
// and archives, and the program's layer tables.
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/profile_ini.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/entry_print.h"
#include "tools/orvextool/text_record_io.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using orvextool::fail;

bool parseInt(const char* text, int& out)
{
    double value = 0.0;
    if (!toolNumber(text, value) || value != static_cast<double>(static_cast<int>(value)))
        return false;
    out = static_cast<int>(value);
    return true;
}

// A cut layer block as the cut layer table keeps it: "Color", then the cut
// parameters in the same section.
void readIndexColorIni(CKIndexColor& layer, const CString& ini, const CString& section)
{
    // The text "0" is handed over as the fallback for a section without a "Color" key. The value
    // goes through setColor and not straight into m_Color.
    layer.setColor(iniRuleInt(readIniText(ini, section, L"Color", L"0", 128).GetString()));
    layer.m_CutSetting.readIni(section.GetString(), ini.GetString());
}

// Uses the same section and key as readIndexColorIni, so a block written by roundtrip --ini can be
// read again by print index --from-ini. A change to one of the two needs the same change in the
// other.
void writeIndexColorIni(const CKIndexColor& layer, const CString& ini, const CString& section)
{
    writeIniText(ini, section, L"Color", iniNumberText(layer.m_Color).GetString());
    layer.m_CutSetting.writeIni(section.GetString(), ini.GetString());
}

// The layers of a record are applied in a fixed order: the defaults of a new record, then the ini
// section, then --name and --color. An option given twice keeps its last value.
int runPrint(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "layer print: cut, engrave or index");
    const std::string kind = argv[0];
    const char* name = nullptr;
    const char* color = nullptr;
    const char* ini = nullptr;
    const char* section = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else if (std::strcmp(argv[i], "--color") == 0 && i + 1 < argc) {
            color = argv[++i];
        } else if (std::strcmp(argv[i], "--from-ini") == 0 && i + 2 < argc) {
            // This option takes two values, so ini and section are set together and a test of ini
            // covers both. With a single value after it the option is refused as unknown.
            ini = argv[++i];
            section = argv[++i];
        } else {
            return fail(2, std::string("layer print: unknown argument ") + argv[i]);
        }
    }
    // The colour is checked before the kind is looked at, so a malformed number is reported first,
    // even for a cut record, which takes no colour at all.
    int colorValue = 0;
    if (color != nullptr && !parseInt(color, colorValue))
        return fail(2, std::string("layer print: bad colour ") + color);
    // Whether a name was given is told by the pointer and not by the text: --name with an empty
    // text clears the record's name, while leaving the option out keeps it.
    const CString wideName = name != nullptr ? CString::FromUtf8(name) : CString();
    if (kind == "cut") {
        if (color != nullptr)
            return fail(2, "layer print: a cut record has no colour");
        CKCutSetting record;
        if (ini != nullptr)
            record.readIni(CString::FromUtf8(section).GetString(), toolPath(ini).GetString());
        if (name != nullptr)
            record.m_sName = wideName;
        printRecord(record);
    } else if (kind == "engrave") {
        CKEngraveSetting record;
        // The engraving record takes the file first and the section second, the cut record the
        // other way round. All of them are wide strings, so swapped arguments would compile
        // without complaint.
        if (ini != nullptr)
            record.readIni(toolPath(ini).GetString(), CString::FromUtf8(section).GetString());
        if (name != nullptr)
            record.m_sName = wideName;
        if (color != nullptr)
            record.setColor(colorValue);
        printRecord(record);
    } else if (kind == "index") {
        // A cut layer has its name in the cut parameters it holds, so --name goes to m_CutSetting,
        // while the colour belongs to the layer itself.
        CKIndexColor record(0);
        if (ini != nullptr)
            readIndexColorIni(record, toolPath(ini), CString::FromUtf8(section));
        if (name != nullptr)
            record.m_CutSetting.m_sName = wideName;
        if (color != nullptr)
            record.setColor(colorValue);
        printRecord(record);
    } else {
        return fail(2, "layer print: cut, engrave or index, not " + kind);
    }
    return 0;
}

// The class word at the start of a text (after blanks) and where its "("
// starts.
std::string classWord(const std::string& text, size_t& rest)
{
    // For "  CKCutSetting(" the word starts at 2, rest becomes 14, the place of the bracket, and
    // "CKCutSetting" is returned. A text that starts with another sign gives an empty word, which
    // the caller refuses. The casts to unsigned char are needed because isspace and isalnum are
    // undefined for negative values.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const size_t start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        ++i;
    rest = i;
    return text.substr(start, i - start);
}

// Stores the object into the file with its class tag and reads back the
// bytes written (kept in memory: the file may be a pipe or a device that
// gives nothing back).
CObject* archiveRoundTrip(CObject& object, const CString& path)
{
    // The caller owns the object returned. Failures of the archive or the file come out as
    // CException pointers, which runRoundtrip catches. The inner block closes the archive before
    // the bytes are fetched, since an archive may still hold buffered data until then.
    CMemFile stored;
    {
        CArchive ar(&stored, CArchive::store);
        ar.WriteObject(&object);
        ar.Close();
    }
    std::vector<BYTE> bytes = stored.GetBytes();
    {
        CFile out(path.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeReplace);
        out.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        out.Close();
    }
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    // Passing the record's own class lets ReadObject check the class tag in the bytes against it.
    CObject* back = ar.ReadObject(object.GetRuntimeClass());
    ar.Close();
    return back;
}

// The record is printed as soon as it is read, then written to the ini section, then to the
// archive. A failure in one of the later steps therefore leaves the earlier output in place and
// shows in the exit code.
int runRoundtrip(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "layer roundtrip: FILE [--ini INI SECTION] [--archive OUT]");
    const char* ini = nullptr;
    const char* section = nullptr;
    const char* archive = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ini") == 0 && i + 2 < argc) {
            ini = argv[++i];
            section = argv[++i];
        } else if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc) {
            archive = argv[++i];
        } else {
            return fail(2, std::string("layer roundtrip: unknown argument ") + argv[i]);
        }
    }
    std::ifstream in(platform::mapPath(orvextool::filePath(argv[0])), std::ios::binary);
    if (!in)
        return fail(1, std::string("layer roundtrip: cannot open ") + argv[0]);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    size_t rest = 0;
    // The class word alone decides which record is made; the record's reader then gets the text
    // from rest on, without the word.
    const std::string word = classWord(text, rest);

    std::unique_ptr<CKTextableObj> record;
    if (word == "CKCutSetting")
        record = std::make_unique<CKCutSetting>();
    else if (word == "CKEngraveSetting")
        record = std::make_unique<CKEngraveSetting>();
    else if (word == "CKIndexColor")
        record = std::make_unique<CKIndexColor>(0);
    else
        return fail(1, "layer roundtrip: not a layer record: " + word);
    // Refused before the record is printed or a section written, so that --ini together with
    // --archive does not leave half of the work done.
    if (archive != nullptr && word == "CKEngraveSetting")
        return fail(2, "layer roundtrip: an engraving record has no archive form");

    StringTextFeeder feeder(text.substr(rest));
    char err[IKTextable::ERROR_SIZE] = "";
    // A negative result is a failure; zero and above are accepted. The reader's own message is
    // preferred, and the number is shown when it left none.
    const int rc = record->fromText(&feeder, err, nullptr);
    if (rc < 0)
        return fail(1, err[0] != 0 ? std::string(err) : "layer roundtrip: reading failed (" + std::to_string(rc) + ")");
    printRecord(*record);

    if (ini != nullptr) {
        const CString iniPath = toolPath(ini);
        const CString sec = CString::FromUtf8(section);
        // A device, a FIFO or standard output gets the section whole, at once.
        platform::IniKeysInto into(iniPath.GetString());
        // The two casts rule out the cut and the engraving record, which leaves CKIndexColor from
        // the choice above and makes the static_cast valid. A further record type needs a branch
        // here as well.
        if (auto* cut = dynamic_cast<CKCutSetting*>(record.get()))
            cut->writeIni(sec.GetString(), iniPath.GetString());
        else if (auto* engrave = dynamic_cast<CKEngraveSetting*>(record.get()))
            engrave->writeIni(iniPath.GetString(), sec.GetString());
        else
            writeIndexColorIni(*static_cast<CKIndexColor*>(record.get()), iniPath, sec);
        // A failed write is noticed here, after the keys have been written; the reason is taken
        // from errno.
        if (!into.finish())
            return fail(1, "layer roundtrip: cannot write " + std::string(ini) + ": " +
                               fileErrorReason(errno).ToUtf8());
    }
    if (archive != nullptr) {
        try {
            // The pointer takes over the object read back. A null result and an object of a
            // foreign class both end in the same message, because the cast gives null for either.
            std::unique_ptr<CObject> back(archiveRoundTrip(*record, toolPath(archive)));
            auto* textable = dynamic_cast<CKTextableObj*>(back.get());
            if (textable == nullptr)
                return fail(1, "layer roundtrip: the archive held no layer record");
            printRecord(*textable);
        } catch (CException* e) {
            // The exception is caught by pointer, so it has to be deleted by hand, and only after
            // its message has been copied out.
            wchar_t message[256] = L"";
            e->GetErrorMessage(message, 256);
            e->Delete();
            return fail(1, "layer roundtrip: archive: " + CString(message).ToUtf8());
        }
    }
    return 0;
}

int runTable(int argc, char** argv)
{
    if (argc != 1)
        return fail(2, "layer table: cut, engrave or bitmap");
    const std::string kind = argv[0];
    CKSetting setting;
    // The list belongs to setting, so setting must live until the loop below is done. Just the
    // table asked for is loaded.
    CKObList* list = nullptr;
    if (kind == "cut") {
        setting.loadCutLayers();
        list = &setting.getCutLayers();
    } else if (kind == "engrave") {
        setting.loadEngraveLayerTable(setting.getEngraveLayers(), L"EngraveLayers.ini", L"ENGRAVELAYERS");
        list = &setting.getEngraveLayers();
    } else if (kind == "bitmap") {
        setting.loadEngraveLayerTable(setting.getBmpLayers(), L"BmpLayers.ini", L"BMPLAYERS");
        list = &setting.getBmpLayers();
    } else {
        return fail(2, "layer table: cut, engrave or bitmap, not " + kind);
    }
    // GetNext returns the entry and moves pos on to the next one. An empty table has a null head
    // position, prints nothing and still exits with 0.
    POSITION pos = list->GetHeadPosition();
    while (pos != nullptr)
        printRecord(*dynamic_cast<CKTextableObj*>(list->GetNext(pos)));
    return 0;
}

// Each subcommand gets its arguments without its own word, so argv[0] in them is the first
// argument after it.
int runLayer(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "layer: print, roundtrip or table");
    const std::string what = argv[0];
    if (what == "print")
        return runPrint(argc - 1, argv + 1);
    if (what == "roundtrip")
        return runRoundtrip(argc - 1, argv + 1);
    if (what == "table")
        return runTable(argc - 1, argv + 1);
    return fail(2, "layer: unknown subcommand " + what);
}

} // namespace

TOOL_COMMAND("layer",
             "layer print cut|engrave|index [--name TEXT] [--color N] [--from-ini INI SECTION]\n"
             "layer roundtrip FILE [--ini INI SECTION] [--archive OUT]\n"
             "layer table cut|engrave|bitmap\n"
             "print: the text form of a new record (index: a cut layer of colour N, default 0), first read\n"
             "from the ini section when given (index: \"Color\" and the cut parameters of a layer block);\n"
             "roundtrip: reads a CKCutSetting, CKEngraveSetting or CKIndexColor text and prints its text\n"
             "form; --ini also writes its ini form into the section; --archive (cut, index) writes its archive\n"
             "form to OUT and prints the record read back; table: the program's layer table, a record a line",
             runLayer);
