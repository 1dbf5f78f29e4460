// The RD library's job files, downloads, direct jobs, parameters, counters,
// firmware update and the virtual controller's state file, planned failures
// and call log.
#include "platform/codepage.h"
#include "platform/local_time.h"
#include "platform/path_map.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps line ends as they are, which the byte comparisons and CRCs need. A file that
// can't be opened gives an empty string, not an error.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream closes on return, so a library call that follows sees
// all the bytes.
void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Fixture around the library's process-wide state: the RD_ functions take no handle, so
// connection, open job and virtual controller are shared by whatever runs in the process. The
// reset before and after each test keeps documents, parameters and planned failures from leaking
// into the next one. Tests connect themselves, since job files can be written and checked without
// a controller.
class RdLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        rdcam::resetVirtualController();
        dir = platform::programFolder() + "rdtest/";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // The result is ignored on purpose: a test that never connected, or has already closed,
        // gets an error here.
        RD_Close();
        rdcam::resetVirtualController();
    }
    // A failed ASSERT_EQ returns from this helper only; the test is marked as failed but its body
    // goes on.
    void connect() { ASSERT_EQ(RD_Open(1, 50200, rdcam::VIRTUAL_ADDRESS), RD_OK); }
    // The bytes a job of the given lines has, END line included.
    static std::string jobBytes(const std::string& lines, int count)
    {
        // The CRC covers the header and the call lines but not the END line. For "wLineTo 1 2\n"
        // that is 8 + 12 = 20 bytes.
        std::string bytes = "RDJOB 1\n" + lines;
        return bytes + rdcam::jobEndLine(count, rdcam::crc32Of(bytes.data(), bytes.size()));
    }
    // Declared before the guard that installs it: members are destroyed in reverse order, so the
    // clock outlives its use.
    platform::VirtualClock clock;
    platform::ScopedTickClock installed{clock};
    std::string dir;
};

TEST_F(RdLibrary, Crc32IsZlibs)
{
    // 0xcbf43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(rdcam::crc32Of("123456789", 9), 0xcbf43926u);
    // The CRC is written in lower case and padded to eight digits, a form the reader insists on.
    EXPECT_EQ(rdcam::jobEndLine(3, 0x0000abcdu), "END 3 0000abcd\n");
}

TEST_F(RdLibrary, JobFileHoldsOneLinePerCallAndItsEnd)
{
    const std::string path = dir + "job.rd";
    // A path sends the job to a file, which needs no connection; null sends it to the controller
    // instead.
    ASSERT_EQ(RD_StrtWFile(path.c_str()), RD_OK);
    EXPECT_EQ(RD_wSetRefPointMode(0), RD_OK);
    EXPECT_EQ(RD_wLineTo(10.5, -3.0), RD_OK);
    EXPECT_EQ(RD_wPListVel(1, 0.1), RD_OK);
    EXPECT_EQ(RD_wAxisMove(4, 1e-7, 0.0, 2), RD_OK);
    EXPECT_EQ(RD_wPListColor(2, 0xFF0000), RD_OK);
    EXPECT_EQ(RD_wSetAbsProcess(), RD_OK);
    EXPECT_EQ(RD_wSetFileEnd(), RD_OK);
    // Call names lose their RD_ prefix and numbers take a short form: -3.0 becomes -3, 1e-7
    // becomes 1e-07, and the colour 0xFF0000 becomes decimal 16711680.
    const std::string body = "wSetRefPointMode 0\nwLineTo 10.5 -3\nwPListVel 1 0.1\nwAxisMove 4 1e-07 0 2\n"
                             "wPListColor 2 16711680\nwSetAbsProcess\n";
    const std::string head = "RDJOB 1\n" + body;
    char end[32];
    // Formatted by hand instead of with jobEndLine, so the layout is checked independently. The
    // count is 6: the closing wSetFileEnd is not a line of its own.
    std::snprintf(end, sizeof end, "END 6 %08x\n", rdcam::crc32Of(head.data(), head.size()));
    EXPECT_EQ(readAll(path), head + end);
    EXPECT_EQ(RD_IsValidUFile(path.c_str()), RD_OK);
    // No job open any more.
    EXPECT_EQ(RD_wLineTo(1, 1), RD_ERR_NO_JOB);
    EXPECT_EQ(RD_wSetFileEnd(), RD_ERR_NO_JOB);
}

TEST_F(RdLibrary, DamagedJobFilesAreRefused)
{
    const std::string good = jobBytes("wLineTo 1 2\n", 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badCrc = good;
    // The last character is the newline, so size() - 2 is the last CRC digit. Swapping it for
    // another digit leaves a well-formed END line with a wrong value.
    badCrc[badCrc.size() - 2] = badCrc[badCrc.size() - 2] == '0' ? '1' : '0';
    // Rows built with jobBytes carry a matching count and CRC, so only the call line itself can be
    // the reason for refusal. The "count" row is the reverse: its CRC over the 20 bytes is right,
    // but END claims two lines where there is one.
    const Case cases[] = {
        {"count", "RDJOB 1\nwLineTo 1 2\n" + rdcam::jobEndLine(2, rdcam::crc32Of("RDJOB 1\nwLineTo 1 2\n", 20))},
        {"crc", badCrc},
        {"trailing", good + "x"},
        {"no end", "RDJOB 1\nwLineTo 1 2\n"},
        {"header", "RDJOB 2\n" + good.substr(8)},
        {"unknown call", jobBytes("wFly 1\n", 1)},
        {"argument count", jobBytes("wLineTo 1\n", 1)},
        {"argument kind", jobBytes("wSetLayerNum 1.5\n", 1)},
        {"not a number", jobBytes("wLineTo 1 nan\n", 1)},
        {"upper-case crc", "RDJOB 1\nEND 0 " + std::string("D") + "0000000\n"},
    };
    const std::string path = dir + "bad.rd";
    writeAll(path, good);
    // The undamaged job passes first, which ties the refusals below to the damage.
    EXPECT_EQ(RD_IsValidUFile(path.c_str()), RD_OK);
    for (const Case& c : cases) {
        writeAll(path, c.bytes);
        EXPECT_EQ(RD_IsValidUFile(path.c_str()), RD_ERR_INVALID) << c.what;
        std::string error;
        // The same bytes go straight to the checker, with null for the lines as they are not
        // wanted; a refusal must also give a reason.
        EXPECT_FALSE(rdcam::checkJobFile(c.bytes, nullptr, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A file that can't be read is told apart from one with bad content, and a null path counts as
    // unreadable.
    EXPECT_EQ(RD_IsValidUFile((dir + "missing.rd").c_str()), RD_ERR_FILE);
    EXPECT_EQ(RD_IsValidUFile(nullptr), RD_ERR_FILE);
}

TEST_F(RdLibrary, GbkPathIsWrittenUnderItsUtf8Name)
{
    const std::wstring wide = L"\u4f5c\u4e1a.rd"; // two ideographs
    // The library takes paths in the narrow code page, while the file system holds UTF-8 names.
    // The folder is therefore widened first, joined with the name and narrowed as a whole.
    const std::string gbk = platform::toNarrow(platform::fromUtf8(dir) + wide);
    ASSERT_EQ(RD_StrtWFile(gbk.c_str()), RD_OK);
    ASSERT_EQ(RD_wSetFileEnd(), RD_OK);
    EXPECT_TRUE(std::filesystem::exists(dir + platform::toUtf8(wide)));
}

TEST_F(RdLibrary, ControllerCallsNeedTheConnection)
{
    int n = 0;
    double v = 0;
    unsigned char status[RD_STATUS_BLOCK_SIZE];
    char name[RD_TEXT_BUFFER];
    EXPECT_EQ(RD_GetTotalDocNum(&n), RD_ERR_NOT_OPEN);
    EXPECT_EQ(RD_GetMachineStauts(status), RD_ERR_NOT_OPEN);
    // With null the job would go to the controller, so this call needs the connection that a file
    // path does not.
    EXPECT_EQ(RD_StrtWFile(nullptr), RD_ERR_NOT_OPEN);
    EXPECT_EQ(RD_UploadVendorPara(), RD_ERR_NOT_OPEN);
    EXPECT_EQ(RD_GetTotalOpenTime(&n), RD_ERR_NOT_OPEN);
    EXPECT_EQ(RD_Upgrade("x.upd"), RD_ERR_NOT_OPEN);
    connect();
    EXPECT_EQ(RD_GetTotalDocNum(&n), RD_OK);
    EXPECT_EQ(n, 0);
    // Document numbers start at 1, so with an empty list even 1 is not found. Number 0 can't be
    // started, though RD_DeleteDocument takes it to mean all documents.
    EXPECT_EQ(RD_GetDocumentName(1, name), RD_ERR_NOT_FOUND);
    EXPECT_EQ(RD_StrtSelDocument(0), RD_ERR_NOT_FOUND);
    EXPECT_EQ(RD_DeleteDocument(1), RD_ERR_NOT_FOUND);
    EXPECT_EQ(RD_GetAxisPos(5, &v), RD_ERR_NOT_FOUND);
    // With the block uploaded, the next two errors mean an unknown id and not a missing upload.
    EXPECT_EQ(RD_UploadVendorPara(), RD_OK);
    EXPECT_EQ(RD_GetMachinePara(999, &v), RD_ERR_NOT_FOUND);
    EXPECT_EQ(RD_SetMachinePara(999, 1.0), RD_ERR_NOT_FOUND);
    EXPECT_EQ(RD_GetMachineStauts(status), RD_OK);
    for (unsigned char b : status)
        EXPECT_EQ(b, 0);
}

TEST_F(RdLibrary, DownloadedDocumentIsCompleteOnceItsEndArrives)
{
    const std::string job = jobBytes("wLineTo 1 2\nwMoveTo 0 0\n", 2) ;
    connect();
    ASSERT_EQ(RD_StrtWFile(nullptr), RD_OK);
    // Order of a download: RD_StrtWFile(nullptr), then the document's name, then its bytes in
    // pieces. A second name is refused while the first download is open.
    ASSERT_EQ(RD_StrtDownFile("drawing."), RD_OK);
    EXPECT_EQ(RD_StrtDownFile("again"), RD_ERR_BUSY);
    // Ten bytes are the 8-byte header and "wL", so the piece ends in the middle of a call. The
    // document is listed at once, but can't be started until it is complete.
    ASSERT_EQ(RD_WritePort(job.data(), 10), RD_OK);
    rdcam::VirtualState s = rdcam::virtualState();
    ASSERT_EQ(s.documents.size(), 1u);
    EXPECT_FALSE(s.documents[0].complete);
    EXPECT_EQ(RD_StrtSelDocument(1), RD_ERR_INVALID);
    EXPECT_EQ(RD_WritePort(job.data() + 10, 0), RD_ERR_ARGUMENT);
    // 1025 may be more than the buffer holds, so the size must be refused before a byte is read.
    // Neither refused call moves the download on: the next one continues at offset 10.
    EXPECT_EQ(RD_WritePort(job.data() + 10, 1025), RD_ERR_ARGUMENT);
    ASSERT_EQ(RD_WritePort(job.data() + 10, static_cast<int>(job.size()) - 10), RD_OK);
    s = rdcam::virtualState();
    EXPECT_TRUE(s.documents[0].complete);
    EXPECT_EQ(s.documents[0].bytes, job);
    EXPECT_EQ(s.documents[0].name, "drawing.");
    // The download ended with its END: more bytes have no job to go to.
    EXPECT_EQ(RD_WritePort("x", 1), RD_ERR_NO_JOB);

    char name[RD_TEXT_BUFFER];
    ASSERT_EQ(RD_GetDocumentName(1, name), RD_OK);
    EXPECT_STREQ(name, "drawing.");
    // Started, it runs for the controller's job time.
    ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& st) { st.jobMs = 3000; }));
    ASSERT_EQ(RD_StrtSelDocument(1), RD_OK);
    unsigned char status[RD_STATUS_BLOCK_SIZE];
    ASSERT_EQ(RD_GetMachineStauts(status), RD_OK);
    EXPECT_EQ(status[0], 1);
    // While a job runs, as status[0] shows, another start is refused, even of the same document.
    EXPECT_EQ(RD_StrtSelDocument(1), RD_ERR_BUSY);
    // Exactly the jobMs set above: at 3000 ms the job already counts as finished.
    Sleep(3000);
    ASSERT_EQ(RD_GetMachineStauts(status), RD_OK);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(rdcam::virtualState().started, 1);
    // Names longer than eight bytes are refused.
    ASSERT_EQ(RD_StrtWFile(nullptr), RD_OK);
    EXPECT_EQ(RD_StrtDownFile("ninebytes"), RD_ERR_ARGUMENT);
}

TEST_F(RdLibrary, DirectJobsFromCallsAndFromStreamedBytes)
{
    connect();
    ASSERT_EQ(RD_StrtWFile(nullptr), RD_OK);
    // Without RD_StrtDownFile the calls form a direct job, which the controller keeps apart from
    // its documents.
    ASSERT_EQ(RD_wStrtProcess(), RD_OK);
    ASSERT_EQ(RD_wLineTo(3, 4), RD_OK);
    EXPECT_EQ(rdcam::virtualState().direct, rdcam::DirectJob::Open);
    EXPECT_EQ(RD_WritePort("x", 1), RD_ERR_BUSY); // lines already go there
    ASSERT_EQ(RD_wSetFileEnd(), RD_OK);
    rdcam::VirtualState s = rdcam::virtualState();
    EXPECT_EQ(s.direct, rdcam::DirectJob::Complete);
    EXPECT_EQ(s.directBytes, jobBytes("wStrtProcess\nwLineTo 3 4\n", 2));
    // A direct job has no document number, so started reads -1 here, where a started document
    // gives its number.
    EXPECT_EQ(s.started, -1);

    const std::string job = jobBytes("wMoveTo 1 1\n", 1);
    ASSERT_EQ(RD_StrtWFile(nullptr), RD_OK);
    // Five bytes are just "RDJOB": a piece may end even inside the header. The first bytes already
    // open the direct job, and no document is listed for it.
    ASSERT_EQ(RD_WritePort(job.data(), 5), RD_OK);
    s = rdcam::virtualState();
    EXPECT_EQ(s.direct, rdcam::DirectJob::Open);
    EXPECT_TRUE(s.documents.empty());
    ASSERT_EQ(RD_WritePort(job.data() + 5, static_cast<int>(job.size()) - 5), RD_OK);
    s = rdcam::virtualState();
    EXPECT_EQ(s.direct, rdcam::DirectJob::Complete);
    EXPECT_EQ(s.directBytes, job);
    // Closing the connection ends a direct job being written.
    ASSERT_EQ(RD_StrtWFile(nullptr), RD_OK);
    ASSERT_EQ(RD_wLineTo(1, 1), RD_OK);
    ASSERT_EQ(RD_Close(), RD_OK);
    EXPECT_EQ(RD_wLineTo(1, 1), RD_ERR_NO_JOB);
    // The library has dropped the job, but the controller never got its END and so still shows it
    // as open.
    EXPECT_EQ(rdcam::virtualState().direct, rdcam::DirectJob::Open);
}

TEST_F(RdLibrary, DeleteDocumentZeroDeletesAll)
{
    ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) {
        for (const char* name : {"a", "b", "c"})
            s.documents.push_back({name, rdcam::emptyJobFile(), true});
    }));
    connect();
    // Numbers count from 1, so 2 removes "b"; "c" moves up and is now at index 1.
    ASSERT_EQ(RD_DeleteDocument(2), RD_OK);
    rdcam::VirtualState s = rdcam::virtualState();
    ASSERT_EQ(s.documents.size(), 2u);
    EXPECT_EQ(s.documents[1].name, "c");
    ASSERT_EQ(RD_DeleteDocument(0), RD_OK);
    EXPECT_TRUE(rdcam::virtualState().documents.empty());
}

TEST_F(RdLibrary, ParameterBlocksAreCopiedWhole)
{
    connect();
    double v = 0;
    // Fresh values of a new device: X cycle 72 mm / 6400 pulses, idle speed.
    EXPECT_EQ(RD_GetMachinePara(3, &v), RD_ERR_NOT_UPLOADED);
    ASSERT_EQ(RD_UploadVendorPara(), RD_OK);
    ASSERT_EQ(RD_GetMachinePara(3, &v), RD_OK);
    // 72 / 6400 = 0.01125 mm per pulse, held in thousandths of a millimetre as 11.25.
    EXPECT_DOUBLE_EQ(v, 11.25);
    // Vendor and user parameters are separate blocks with an upload each; having the vendor block
    // does not make 4096 readable.
    EXPECT_EQ(RD_GetMachinePara(4096, &v), RD_ERR_NOT_UPLOADED); // user block
    ASSERT_EQ(RD_UploadUserPara(), RD_OK);
    ASSERT_EQ(RD_GetMachinePara(4096, &v), RD_OK);
    EXPECT_DOUBLE_EQ(v, 333.333);
    // A change lives in the library's copy until downloaded.
    ASSERT_EQ(RD_SetMachinePara(1031, 80.0), RD_OK);
    ASSERT_EQ(RD_SetMachinePara(4097, 2500.0), RD_OK);
    // The controller still has its fresh 90 here, as the 80 is so far only in the library's copy.
    EXPECT_DOUBLE_EQ(rdcam::virtualState().params.at(1031), 90.0);
    // Downloads the vendor block alone: 1031 becomes 80 on the controller, while 4097, a user
    // parameter, stays at 2000 despite the 2500 set in the copy.
    ASSERT_EQ(RD_DownloadVendorPara(), RD_OK);
    rdcam::VirtualState s = rdcam::virtualState();
    EXPECT_DOUBLE_EQ(s.params.at(1031), 80.0);
    EXPECT_DOUBLE_EQ(s.params.at(4097), 2000.0);
    // A new connection uploads afresh.
    connect();
    // The reconnect has discarded the library's copies, so there is nothing to send and old values
    // can't overwrite the controller's.
    EXPECT_EQ(RD_DownloadUserPara(), RD_ERR_NOT_UPLOADED);
    // Kept across a reload of the state file.
    rdcam::reloadVirtualController();
    EXPECT_DOUBLE_EQ(rdcam::virtualState().params.at(1031), 80.0);
    // Every id the settings pages use exists.
    for (int id : {1024, 1043, 1283, 1284, 1285, 1286, 4098, 4106, 4352, 4356, 4608, 4611, 4864, 4865, 4868, 5377,
                   5380, 768, 783})
        EXPECT_EQ(rdcam::freshParameters().count(id), 1u) << id;
}

TEST_F(RdLibrary, CounterSettersTakeEffectAtUpdate)
{
    ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) {
        s.counters.open = 7200;
        s.counters.xLength = 12.5;
    }));
    connect();
    int n = 0;
    double len = 0;
    ASSERT_EQ(RD_GetTotalOpenTime(&n), RD_OK);
    EXPECT_EQ(n, 7200);
    // Both setters are only noted for now: the getter goes on giving 7200 until RD_UpdateParam
    // applies them.
    ASSERT_EQ(RD_SetTotalOpenTime(0), RD_OK);
    ASSERT_EQ(RD_ZeroTotalWorkLength(), RD_OK);
    ASSERT_EQ(RD_GetTotalOpenTime(&n), RD_OK);
    EXPECT_EQ(n, 7200);
    ASSERT_EQ(RD_UpdateParam(), RD_OK);
    ASSERT_EQ(RD_GetTotalOpenTime(&n), RD_OK);
    EXPECT_EQ(n, 0);
    // Axis 1 reads xLength, which was 12.5 before the update; axis 3 has no such counter.
    ASSERT_EQ(RD_GetTotalWorkLength(1, &len), RD_OK);
    EXPECT_EQ(len, 0.0);
    EXPECT_EQ(RD_GetTotalWorkLength(3, &len), RD_ERR_NOT_FOUND);
    char version[RD_TEXT_BUFFER];
    ASSERT_EQ(RD_GetManiboardVer(version), RD_OK);
    // Compared with a default-constructed state, so a new default version needs no change here.
    EXPECT_STREQ(version, rdcam::VirtualState{}.version.c_str());
}

TEST_F(RdLibrary, UpgradeTakesTheVersionOfAValidFile)
{
    std::string upd = "RDUPD 1\nversion RDV 2.5\npayload line\n";
    // An update file's END line has a CRC but no count. jobEndLine(0, crc) gives "END 0 " and the
    // digits; substr(6) cuts those six characters and leaves the digits and the newline.
    upd += "END " + rdcam::jobEndLine(0, rdcam::crc32Of(upd.data(), upd.size())).substr(6);
    const std::string path = dir + "fw.upd";
    writeAll(path, upd);
    EXPECT_EQ(RD_IsValidUPDFile(path.c_str()), RD_OK);
    connect();
    // A nonzero status[1] makes the controller busy, which holds back even a valid update; it is
    // cleared again before the real attempt.
    ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) { s.status[1] = 1; }));
    EXPECT_EQ(RD_Upgrade(path.c_str()), RD_ERR_BUSY);
    ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) { s.status[1] = 0; }));
    ASSERT_EQ(RD_Upgrade(path.c_str()), RD_OK);
    EXPECT_EQ(rdcam::virtualState().version, "RDV 2.5");
    // Cuts the last two CRC digits and the newline and puts "00\n" in their place, so length and
    // layout stay as they were.
    writeAll(path, upd.substr(0, upd.size() - 3) + "00\n");
    EXPECT_EQ(RD_IsValidUPDFile(path.c_str()), RD_ERR_INVALID);
    EXPECT_EQ(RD_Upgrade(path.c_str()), RD_ERR_INVALID);
}

TEST_F(RdLibrary, StateFileKeepsTheControllerAndADamagedOneIsLeftAlone)
{
    connect();
    ASSERT_EQ(RD_StrtWFile(nullptr), RD_OK);
    ASSERT_EQ(RD_StrtDownFile("keep"), RD_OK);
    const std::string job = rdcam::emptyJobFile();
    ASSERT_EQ(RD_WritePort(job.data(), static_cast<int>(job.size())), RD_OK);
    ASSERT_EQ(RD_AxisMove(2, 12.5, 0, 2), RD_OK);
    ASSERT_EQ(RD_Close(), RD_OK);
    // Makes the controller read its state from the file again, so the checks below see what was
    // saved and not what was in memory.
    rdcam::reloadVirtualController();
    rdcam::VirtualState s = rdcam::virtualState();
    ASSERT_EQ(s.documents.size(), 1u);
    EXPECT_EQ(s.documents[0].name, "keep");
    EXPECT_TRUE(s.documents[0].complete);
    // Axis 2 of the call is index 1 of the array. The exact comparison also shows that the value
    // came through the file unchanged.
    EXPECT_EQ(s.axis[1], 12.5);

    const std::string path = rdcam::controllerStatePath();
    const std::string damaged = readAll(path) + "doc zz complete -\n";
    writeAll(path, damaged);
    rdcam::reloadVirtualController();
    s = rdcam::virtualState();
    EXPECT_TRUE(s.damaged);
    EXPECT_NE(s.damage.find("malformed"), std::string::npos);
    EXPECT_EQ(RD_Open(1, 50200, rdcam::VIRTUAL_ADDRESS), RD_ERR_STATE);
    // Edits are refused as well, since saving one would overwrite the damaged file, which must
    // stay byte for byte as found.
    EXPECT_FALSE(rdcam::editVirtualController([](rdcam::VirtualState& st) { st.jobMs = 1; }));
    EXPECT_EQ(readAll(path), damaged);
}

// Numbers the controller never writes: counters outside an int or with a
// fraction, and "nan" or "inf" anywhere a number stands.
TEST_F(RdLibrary, StateFileWithImpossibleNumbersIsDamaged)
{
    ASSERT_TRUE(rdcam::setVirtualStatus(0));  // a state file as saved
    const std::string path = rdcam::controllerStatePath();
    const std::string good = readAll(path);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(good.rfind("RDCONTROLLER 1\n", 0), 0u);
    // Cut to 32 bits, 9727475610 would become 1137541018 and -2147483649 would become 2147483647.
    // Both look like real counters, so the range has to be checked before narrowing.
    const char* const lines[] = {
        "counter open 9727475610", "counter work -2147483649", "counter laser nan", "counter worknum 1.5",
        "counter prework inf",     "counter xlength nan",      "axis 0 nan 0 0",    "para 1024 -inf",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const std::string damaged = good + line + "\n";
        writeAll(path, damaged);
        rdcam::reloadVirtualController();
        EXPECT_TRUE(rdcam::virtualState().damaged);
        EXPECT_EQ(RD_Open(1, 50200, rdcam::VIRTUAL_ADDRESS), RD_ERR_STATE);
        int seconds = 0;
        // The damaged state is reported ahead of the missing connection: no open succeeded, yet
        // the answer is not RD_ERR_NOT_OPEN.
        EXPECT_EQ(RD_GetTotalOpenTime(&seconds), RD_ERR_STATE);
        EXPECT_EQ(readAll(path), damaged);
    }
    // The extremes an int holds are a sound file.
    writeAll(path, good + "counter open 2147483647\ncounter work -2147483648\n");
    rdcam::reloadVirtualController();
    EXPECT_FALSE(rdcam::virtualState().damaged);
    EXPECT_EQ(rdcam::virtualState().counters.open, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negative is no int
    // literal either.
    EXPECT_EQ(rdcam::virtualState().counters.work, -2147483647 - 1);
}

// The other side of the same rule: what the reader refuses is never
// written. A value that is no finite number is refused where it comes in
// (a parameter, a move), and a state that holds one anyway (a direct edit)
// is not saved: the file stays as it was and the controller keeps working.
TEST_F(RdLibrary, NonFiniteNumbersNeverReachTheStateFile)
{
    ASSERT_TRUE(rdcam::setVirtualStatus(0));
    const std::string path = rdcam::controllerStatePath();
    const std::string good = readAll(path);
    connect();
    // RD_SetMachinePara works on the uploaded copy; with the block present, the refusals below are
    // due to the value.
    ASSERT_EQ(RD_UploadVendorPara(), RD_OK);
    const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_EQ(RD_SetMachinePara(1031, v), RD_ERR_ARGUMENT);
        EXPECT_EQ(RD_AxisMove(1, v, 0, 2), RD_ERR_ARGUMENT);
        EXPECT_FALSE(rdcam::setVirtualParameter(1031, v));
        EXPECT_FALSE(rdcam::setVirtualAxes(v, 0, 0));
        // The edit itself can set any value, so here the check has to come when the state is to be
        // saved.
        EXPECT_FALSE(rdcam::editVirtualController([v](rdcam::VirtualState& s) { s.counters.yLength = v; }));
    }
    // Sends the copy back after the refused changes; it must still hold the original values, or
    // the file would differ.
    ASSERT_EQ(RD_DownloadVendorPara(), RD_OK);
    EXPECT_EQ(readAll(path), good) << "nothing changed, nothing written";
    rdcam::reloadVirtualController();
    const rdcam::VirtualState s = rdcam::virtualState();
    EXPECT_FALSE(s.damaged) << s.damage;
    EXPECT_DOUBLE_EQ(s.params.at(1031), 90.0);
    EXPECT_EQ(s.axis[0], 0.0);
}

TEST_F(RdLibrary, PlannedFailuresDelaysAndCallLog)
{
    std::vector<std::string> log;
    rdcam::setCallLog([&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(rdcam::planFailure("RD_Nothing", 1));
    // Plans two failures from the second call on: calls 2 and 3 fail, 1 and 4 succeed. The unknown
    // name above is refused, so a misspelt plan shows up at once.
    ASSERT_TRUE(rdcam::planFailure("RD_GetTotalDocNum", 2, 2));
    ASSERT_TRUE(rdcam::setCallDelay("RD_GetTotalDocNum", 40));
    connect();
    int n = -1;
    EXPECT_EQ(RD_GetTotalDocNum(&n), RD_OK);
    n = -1;
    EXPECT_EQ(RD_GetTotalDocNum(&n), RD_ERR_FAILED);
    // A failed call leaves the output variable untouched.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(RD_GetTotalDocNum(&n), RD_ERR_FAILED);
    EXPECT_EQ(RD_GetTotalDocNum(&n), RD_OK);
    // Four calls at 40 ms each make 160: the delay applies to the failing calls too.
    EXPECT_EQ(GetTickCount64(), 160u);
    EXPECT_EQ(rdcam::callCount("RD_GetTotalDocNum"), 4);
    // A failing job call writes no line.
    ASSERT_TRUE(rdcam::planFailure("RD_wLineTo", 1));
    const std::string path = dir + "f.rd";
    ASSERT_EQ(RD_StrtWFile(path.c_str()), RD_OK);
    EXPECT_EQ(RD_wLineTo(1, 2), RD_ERR_FAILED);
    EXPECT_EQ(RD_wLineTo(3, 4), RD_OK);
    ASSERT_EQ(RD_wSetFileEnd(), RD_OK);
    std::vector<std::string> lines;
    // The file is valid although one call failed, so END counts the one line written and not the
    // two calls made.
    ASSERT_TRUE(rdcam::checkJobFile(readAll(path), &lines, nullptr));
    EXPECT_EQ(lines, std::vector<std::string>{"wLineTo 3 4"});
    const unsigned char bytes[3] = {1, 2, 3};
    EXPECT_EQ(RD_WritePort(bytes, 3), RD_ERR_NO_JOB);
    ASSERT_GE(log.size(), 10u);
    // The log starts with RD_Open, although failures and a delay were planned before it: the test
    // controls are not logged. Index 0 is the open, 1 to 4 the document counts, 5 the job file.
    EXPECT_EQ(log[0], "rd RD_Open 1 50200 \"192.168.10.100\"");
    EXPECT_EQ(log[2], "rd RD_GetTotalDocNum -> 9");
    EXPECT_EQ(log[5], "rd RD_StrtWFile \"" + path + "\"");
    // A failed call has its status code appended, 9 for RD_ERR_FAILED; a successful one has
    // nothing after its arguments.
    EXPECT_EQ(log[6], "rd RD_wLineTo 1 2 -> 9");
    // For a write the log shows the number of bytes, not their content; 4 is RD_ERR_NO_JOB.
    EXPECT_EQ(log.back(), "rd RD_WritePort 3 -> 4");
    RD_StrtWFile(nullptr);
    EXPECT_EQ(log.back(), "rd RD_StrtWFile null");
    // The callback holds a reference to the local log. It must be removed before the test returns,
    // or the RD_Close in TearDown would write to a destroyed vector.
    rdcam::setCallLog(nullptr);
}

} // namespace
