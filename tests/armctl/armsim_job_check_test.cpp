// armsim's side of a download: the verdict on a received job walked by the
// job format's command table, the "file" and "job" lines of a stream, the
// store of complete files and the code and cut faults, driven through one
// connection's protocol state without sockets.
#include "armsim_fixture.h"
#include "job_bytes.h"
#include "orvex/armctl/arm_job_commands.h"
#include "tools/armsim/armsim_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using jobbytes::Bytes;

// Each case damages a copy of one sound job and expects checkJob to name that damage, by offset
// where a command, row or end is at fault. Most changes call resum afterwards so that a stale file
// sum is not a second fault. The two "end" cases that remove or insert bytes leave the sizes and
// sum alone, and still expect the "end" verdict.
TEST(ArmsimJobCheck, VerdictsNameTheFirstFault)
{
    jobbytes::Layout l;
    // build also fills l, which must happen before the table below: the expected verdict strings
    // take their offsets from it as the table is made.
    const Bytes good = jobbytes::build("job", 2, &l);
    ASSERT_EQ(good.size(), 656u + 6);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string verdict;
    };
    // Both row cases expect the offset of the row end, even when the changed byte lies in the line
    // command before it.
    const std::vector<Case> cases = {
        {"sound", [](Bytes&) {}, "ok"},
        {"command sum", [&](Bytes& j) { ++j[l.laserPara + 12]; jobbytes::resum(j); },
         "command " + std::to_string(l.laserPara)},
        {"run changed", [&](Bytes& j) { ++j[l.line + 2]; jobbytes::resum(j); }, "row " + std::to_string(l.rowEnd)},
        {"row sum", [&](Bytes& j) { ++j[l.rowEnd + 2]; jobbytes::resum(j); }, "row " + std::to_string(l.rowEnd)},
        {"unknown opcode", [&](Bytes& j) { j[l.fileEnd] = 0x8A; jobbytes::resum(j); },
         "end " + std::to_string(l.fileEnd)},
        {"no end command", [&](Bytes& j) { j.erase(j.begin() + static_cast<long>(l.fileEnd), j.begin() + static_cast<long>(l.fileEnd) + 9); },
         "end " + std::to_string(l.fileEnd)},
        {"bytes after the end", [&](Bytes& j) { j.insert(j.end() - 2, uint8_t{0}); },
         "end " + std::to_string(l.fileEnd + 9)},
        {"header size", [&](Bytes& j) { jobbytes::put32(j, 20, 1000); jobbytes::resum(j); }, "filesize"},
        {"start size", [&](Bytes& j) {
             jobbytes::put32(j, 516, 1000);
             // The size at 516 lies inside the command that begins at 512, whose own sum sits 72
             // bytes in. That sum is remade first and the file sum last, since the file sum covers
             // both changes.
             j[512 + 72] = armByteSum(&j[512], 72);
             jobbytes::resum(j);
         }, "filesize"},
        {"file sum", [](Bytes& j) { j.back() ^= 1; }, "filesum"},
        {"file sum high byte", [](Bytes& j) { j[j.size() - 2] ^= 1; }, "filesum"},
    };
    for (const Case& c : cases) {
        Bytes job = good;
        c.change(job);
        EXPECT_EQ(armsim::checkJob(job), c.verdict) << c.what;
    }
}

// The length of the variable part follows from the fixed bytes alone: a 3 in the second byte gives
// 6 bytes for 0x93 but 3 for 0x96 and none for 0x97. For 0xA9, 120 * 60 / 8 gives 900.
TEST(ArmsimJobCheck, TrailingBytesOfTheVariableCommands)
{
    struct Case {
        Bytes fixed;
        int trailing;
    };
    const std::vector<Case> cases = {
        {{0x93, 3, 0, 0}, 6}, {{0x95, 3, 0, 0, 0, 0}, 6}, {{0x96, 3, 0}, 3}, {{0x98, 3, 0, 0}, 3},
        {{0x97, 3, 0, 0}, 0}, {{0xA9, 120, 60, 0}, 900}, {{0x2B, 3, 0, 0}, 0}, {{0xA3, 5, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(armCommandTrailingLength(c.fixed.data()), c.trailing) << int(c.fixed[0]);
}

// Event lines put names in double quotes, so a quote inside a name is escaped, and the backslash
// too, which keeps a literal "\x22" distinct from an escaped quote.
TEST(ArmsimJobCheck, NamesShowCp936AsUtf8AndEscapeTheRest)
{
    EXPECT_EQ(armsim::displayName("job 1"), "job 1");
    EXPECT_EQ(armsim::displayName("\xD6\xD0\xCE\xC4"), "\xE4\xB8\xAD\xE6\x96\x87"); // two Chinese characters
    EXPECT_EQ(armsim::displayName("a\xD6"), "a\\xd6");                           // a lead byte cut off
    EXPECT_EQ(armsim::displayName("a\"b\\\x01"), "a\\x22b\\x5c\\x01");
}

// A code fault needs both group and value, a cut needs after. 70000 is refused because the reply
// carries the code in two bytes.
TEST(ArmsimFaults, CodeAndCutNeedTheirValues)
{
    armsim::Fault f;
    std::string error;
    ASSERT_TRUE(armsim::parseFault("code,group=1,value=-1047,count=3", f, error)) << error;
    EXPECT_EQ(f.kind, armsim::FaultKind::Code);
    EXPECT_EQ(f.value, -1047);
    EXPECT_EQ(f.count, 3);
    ASSERT_TRUE(armsim::parseFault("cut,after=1000", f, error)) << error;
    EXPECT_EQ(f.after, 1000);
    for (const char* bad : {"code,value=1", "code,group=4", "cut", "code,group=4,value=70000"})
        EXPECT_FALSE(armsim::parseFault(bad, f, error)) << bad;
}

// One connection of a controller, fed by hand.
struct Feed {
    // The order of these members matters: the controller's callback appends to lines, and the
    // session is built on the controller.
    std::vector<std::string> lines;
    armsim::Controller controller;
    armsim::Session session;
    explicit Feed(const armsim::Options& o)
        : controller(o, [this](const std::string& line) { lines.push_back(line); }), session(controller)
    {
    }
    std::vector<armsim::Action> send(const Bytes& bytes) { return session.feed(bytes.data(), bytes.size()); }
    // Sends a 33-byte create request: group at 2, packet length at 4, name from 8, file length at
    // 28. Names must fit the 20 bytes before the file length. Sealing comes last so that it takes
    // in the finished packet.
    void create(const std::string& name, size_t length)
    {
        Bytes req(33, 0);
        req[0] = 0xAA;
        req[1] = 0x55;
        req[2] = 1;
        req[4] = 33;
        std::copy(name.begin(), name.end(), req.begin() + 8);
        jobbytes::put32(req, 28, static_cast<uint32_t>(length));
        armsim::sealPacket(req);
        send(req);
    }
};

TEST(ArmsimStreams, CompleteJobsAreJudgedStoredAndListedUnlessReportedBad)
{
    const auto dir = std::filesystem::path(std::getenv("ORVEX_HOME")) / "store";
    std::filesystem::create_directories(dir);
    // With count=1 only the first download's group 4 answer is replaced; the second, of the same
    // bytes, gets the real verdict.
    armsim::Options o = withFaults({"code,group=4,value=1,count=1"});
    o.storeDir = dir.string();
    Feed f(o);
    const Bytes job = jobbytes::build("job");
    f.create("job", job.size());
    f.send(job); // the code fault reports it bad: not listed
    f.create("job", job.size());
    f.send(job);
    Bytes bad = job;
    bad.back() ^= 1;
    f.create("bad", bad.size());
    f.send(bad);
    // The first download shows the verdict and the answer parting: "job 1 ok" is logged, yet the
    // fault makes the answer 1.
    const std::vector<std::string> expected = {
        "rx 1/- 33 ok",  "tx 2/- 9 100", "file 1 \"job\" 656 complete", "job 1 ok",     "fault code", "tx 4/- 9 1",
        "rx 1/- 33 ok",  "tx 2/- 9 100", "file 2 \"job\" 656 complete", "job 2 ok",     "tx 4/- 9 0",
        "rx 1/- 33 ok",  "tx 2/- 9 100", "file 3 \"bad\" 656 complete", "job 3 bad filesum", "tx 4/- 9 1",
    };
    EXPECT_EQ(f.lines, expected);
    auto files = f.controller.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "job");
    // The store, unlike the list, keeps all three files under their numbers, including the two
    // that were answered with 1.
    for (int k : {1, 2, 3}) {
        std::ifstream in(dir / (std::to_string(k) + ".bin"), std::ios::binary);
        Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, k == 3 ? bad : job) << k;
    }
}

TEST(ArmsimStreams, RefusedCreateStartsNoStreamAndACutEndsTheConnection)
{
    armsim::Options o = withFaults({"code,group=1,value=-1047,count=1", "cut,after=100"});
    o.hex = true;
    Feed f(o);
    f.create("a", 300);
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[0].substr(0, 16), "rx 1/- 33 ok aa5");
    // The hex reads: aa55, group 2, length 9, then e9fb, which is 0xFBE9 or -1047 with the low
    // byte first, and ee, the low byte of the sum of the eight bytes before it (0x2EE).
    EXPECT_EQ(f.lines[2], "tx 2/- 9 -1047 aa5502000900e9fbee");
    // Not streaming: the next create is a packet again.
    f.create("a", 300);
    EXPECT_EQ(f.lines.back().substr(0, 12), "tx 2/- 9 100");
    // 150 of the announced 300 bytes arrive in one piece, crossing the cut at 100, so only 100 are
    // counted.
    auto actions = f.send(Bytes(150, 7));
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back().kind, armsim::Action::Close);
    EXPECT_TRUE(f.session.closed());
    // The incomplete file is reported once the session ends. It is number 1, so the refused create
    // used up no number.
    f.session.end();
    EXPECT_EQ(f.lines.back(), "file 1 \"a\" 100/300 incomplete");
    EXPECT_TRUE(f.controller.files().empty());
}

} // namespace
