// The communication log, the processor-load text, the adapter texts and
// report over a made-up sysfs and routing table, and the folder copy.
#include "orvex/settings/comm_log.h"
#include "app_test_support.h"
#include "platform/local_time.h"
#include "platform/net_adapters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// ASCII text as the UTF-16LE bytes the log holds.
std::string utf16(const std::string& ascii)
{
    // Each character is followed by a zero high byte, which is right for ASCII only. The byte
    // order mark is left to the caller, since the log holds it once and not once per entry.
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Makes the missing parent folders first, so a test can name a deep path in one call; a file
// already there is replaced.
void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A computer of six interfaces, listed out of index order on disk.
class FakeNetwork : public platform::NetworkFacts {
public:
    // Builds the tree anew for each test, because one test deletes its sys folder and the next
    // must not see that.
    explicit FakeNetwork(const fs::path& folder) : m_root(folder)
    {
        fs::remove_all(folder);
        const fs::path net = folder / "sys/class/net";
        auto add = [&](const char* name, int index, int type, const char* state, const char* mac) {
            writeText(net / name / "ifindex", std::to_string(index) + "\n");
            writeText(net / name / "type", std::to_string(type) + "\n");
            writeText(net / name / "operstate", std::string(state) + "\n");
            writeText(net / name / "address", std::string(mac) + "\n");
        };
        // The interfaces are added with the indexes 6, 2, 1, 3, 4, 5, while the report numbers
        // them 1 to 6 by ifindex. A report in folder or creation order would fail.
        add("sl0", 6, 256, "down", "");
        add("Ethernet", 2, 1, "up", "52:54:00:ab:cd:0f");
        add("lo", 1, 772, "unknown", "00:00:00:00:00:00");
        add("wlan0", 3, 1, "up", "02:00:00:00:00:01");
        // wlan0 has type 1 just as Ethernet does; this folder is what tells them apart, and the
        // report then gives wlan0 no Type line.
        fs::create_directories(net / "wlan0/wireless");
        add("tun0", 4, 65534, "up", "");
        add("ppp0", 5, 512, "down", "");
        // Gateways print as the number of their bytes in memory order.
        writeText(folder / "proc/net/route",
                  "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                  "Ethernet\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                  "Ethernet\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                  "Ethernet\t0000000A\t0100000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n");
    }
    std::string root() const override { return m_root.string(); }
    std::vector<platform::InterfaceAddress> interfaceAddresses() const override
    {
        // Ethernet has two addresses, so the report must number them within one card. The
        // interfaces not named here get an empty address list.
        return {{"lo", "127.0.0.1", "255.0.0.0"},
                {"Ethernet", "192.168.1.5", "255.255.255.0"},
                {"Ethernet", "10.0.0.7", "255.0.0.0"}};
    }
    std::optional<std::vector<std::string>> hostAddresses() const override { return hostIps; }

    // Tests change this between calls; nullopt stands for a host whose addresses cannot be found,
    // which is not the same as an empty list.
    std::optional<std::vector<std::string>> hostIps = std::vector<std::string>{"192.168.1.5"};

private:
    fs::path m_root;
};

// Fixes everything an entry depends on: the clock, the time zone, the network and an absent log
// file. The hooks are set for the whole process, so TearDown has to clear them for the tests that
// follow.
class CommLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stamp is expected in UTC, so the machine's own zone must not shift it; tzset makes
        // the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        // 2024-03-05 07:08:09 UTC.
        platform::setClockHook([] { return int64_t{1709622489} * 1000000; });
        logFile = platform::mapPath(getCommLogPath().GetString());
        // Without an old log the first entry has to write the byte order mark, which the tests
        // expect at the start.
        fs::remove(logFile);
        platform::setNetworkFacts(&network);
    }
    void TearDown() override
    {
        platform::setClockHook(nullptr);
        // The facts are a pointer to a member of this fixture and would dangle once the test
        // object is gone.
        platform::setNetworkFacts(nullptr);
        setCommLogConnectTypeSource(nullptr);
    }
    std::string log() { return apptest::bytesOf(getCommLogPath()); }

    FakeNetwork network{platform::programFolder() + "fake-net"};
    std::string logFile;
    // Month and day have no leading zero, while hours, minutes and seconds have two digits.
    const std::string stamp = "2024-3-5-07:08:09 ";
};

// The three named kinds put their word before the text and a line end after it; kind 5 writes the
// bare text, so the next stamp follows on the same line. Connection type 0 gives USB. Type 1 gives
// WLAN with the adapter and address lists, and the text follows them without a blank. Of the six
// interfaces only Ethernet and wlan0 are listed.
TEST_F(CommLog, EntryKindsAfterOneByteOrderMark)
{
    writeCommLog(COMMLOG_OPENFILE, L"a.rd");
    writeCommLog(COMMLOG_CONNECT, L"\r\nResult: 0ms Fail->Sleep 150ms");  // no current device: USB
    writeCommLog(COMMLOG_SENDFILE, L"b.rd");
    writeCommLog(5, L"raw");
    setCommLogConnectTypeSource([] { return std::optional<int>(0); });
    writeCommLog(COMMLOG_CONNECT, L"u");
    setCommLogConnectTypeSource([] { return std::optional<int>(1); });
    writeCommLog(COMMLOG_CONNECT, L"w");
    EXPECT_EQ(log(), "\xFF\xFE" + utf16(stamp + "OpenFile a.rd\r\n" +                                  //
                                        stamp + "Connect-USB \r\nResult: 0ms Fail->Sleep 150ms\r\n" +  //
                                        stamp + "SendFile b.rd\r\n" +                                  //
                                        stamp + "raw" +                                                //
                                        stamp + "Connect-USB u\r\n" +                                  //
                                        stamp + "Connect-WLAN Adapter+Ethernet +wlan0 IP+192.168.1.5w\r\n"));
}

// The size is judged before writing: a log of exactly 512000 bytes is still appended to, and one
// of 512001 is dropped and begun again with a new mark and just the new entry.
TEST_F(CommLog, StartsAfreshAbove512000Bytes)
{
    for (size_t size : {size_t{512000}, size_t{512001}}) {
        // The two bytes of the mark count towards the size, so the filler is two bytes shorter.
        writeText(logFile, "\xFF\xFE" + std::string(size - 2, 'x'));
        writeCommLog(5, L"e");
        const std::string bytes = log();
        if (size == 512000) {
            EXPECT_EQ(bytes.size(), size + utf16(stamp + "e").size());
        } else {
            EXPECT_EQ(bytes, "\xFF\xFE" + utf16(stamp + "e"));
        }
    }
}

TEST_F(CommLog, HostWithoutNameOrAdapters)
{
    network.hostIps = std::nullopt;
    EXPECT_EQ(std::wstring(hostAddressText()), L"IP");
    // Host addresses are listed as they come, loopback ones included.
    network.hostIps = std::vector<std::string>{"10.1.1.1", "127.0.1.1"};
    EXPECT_EQ(std::wstring(hostAddressText()), L"IP+10.1.1.1+127.0.1.1");
    // With no interface folder the adapter text is its bare heading, and the report shrinks to the
    // mark and its closing empty line.
    fs::remove_all(network.root() + "/sys");
    EXPECT_EQ(std::wstring(adapterListText()), L"Adapter");
    const CString report = getModuleFolder() + L"empty-report.txt";
    // The report is appended to, so a file left by an earlier run would add to the expected bytes.
    platform::deleteTree(report.GetString());
    writeAdapterReport(report);
    EXPECT_EQ(apptest::bytesOf(report), "\xFF\xFE" + utf16("\r\n"));
}

TEST_F(CommLog, AdapterReport)
{
    const CString report = getModuleFolder() + L"hardInfo.tmp";
    platform::deleteTree(report.GetString());
    writeAdapterReport(report);
    writeAdapterReport(report);  // appended, no second mark
    const std::string one =
        "CardNum:1\r\nAdapterName:lo\r\nDescription:lo\r\nType:LOOPBACK\r\n"
        "MAC Address:00-00-00-00-00-00\r\nAdapter IPList:\r\n"
        "IP Num:1\r\nIP Address:127.0.0.1\r\nIpMask:255.0.0.0\r\nGateway:0.0.0.0\r\n"
        "CardNum:2\r\nAdapterName:Ethernet\r\nDescription:Ethernet\r\nType:ETHERNET\r\n"
        "MAC Address:52-54-00-AB-CD-0F\r\nAdapter IPList:\r\n"
        "IP Num:1\r\nIP Address:192.168.1.5\r\nIpMask:255.255.255.0\r\nGateway:192.168.1.1\r\n"
        "IP Num:2\r\nIP Address:10.0.0.7\r\nIpMask:255.0.0.0\r\nGateway:192.168.1.1\r\n"
        "CardNum:3\r\nAdapterName:wlan0\r\nDescription:wlan0\r\n"
        "MAC Address:02-00-00-00-00-01\r\nAdapter IPList:\r\n"
        "CardNum:4\r\nAdapterName:tun0\r\nDescription:tun0\r\nType:OTHER\r\n"
        "MAC Address:Adapter IPList:\r\n"
        "CardNum:5\r\nAdapterName:ppp0\r\nDescription:ppp0\r\nType:PPP\r\n"
        "MAC Address:Adapter IPList:\r\n"
        "CardNum:6\r\nAdapterName:sl0\r\nDescription:sl0\r\nType:SLIP\r\n"
        "MAC Address:Adapter IPList:\r\n"
        "\r\n";
    EXPECT_EQ(apptest::bytesOf(report), "\xFF\xFE" + utf16(one + one));
}

TEST(CpuLoad, TextBetweenTwoMoments)
{
    struct Case {
        DWORD earlier;
        DWORD later;
        DWORD difference;
    };
    // The second case wraps round: 0x10 minus 0xFFFFFFF0 is 0x20 in 32 bits, so a low half that
    // overflowed between the two moments still gives the right distance.
    for (const Case& c : {Case{10, 25, 15}, Case{0xFFFFFFF0u, 0x10, 0x20}, Case{7, 7, 0}}) {
        FILETIME a{c.earlier, 99}, b{c.later, 3};  // high halves play no part
        EXPECT_EQ(fileTimeDifference(a, b), c.difference);
    }

    platform::VirtualClock clock;
    platform::ScopedTickClock installed(clock);
    clock.setLoad(37);
    clock.advance(1000);
    FILETIME idle{}, kernel{}, user{};
    ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    // With no time passed there is no total to divide by, so the text is empty instead of a
    // percentage.
    EXPECT_EQ(std::wstring(cpuLoadText(idle, kernel, user)), L"");  // no time has passed
    clock.advance(2600);
    EXPECT_EQ(std::wstring(cpuLoadText(idle, kernel, user)), L"CPU 37% ");
    // 400 s of processor time: x 100 is far beyond 32 bits.
    ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    // 400 s are 4,000,000,000 units of 100 ns. That still fits below 4,294,967,295, so the low
    // halves can hold the difference, but the product with 100 needs a wider type.
    clock.advance(400000);
    EXPECT_EQ(std::wstring(cpuLoadText(idle, kernel, user)), L"CPU 37% ");
}

class CopyFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = fs::path(platform::programFolder()) / "copy";
        fs::remove_all(base);
        writeText(base / "src/a.ini", "A");
        writeText(base / "src/sub/b.txt", "B");
        // A plain file outside the source: the copy test uses it as a parent that cannot be a
        // folder, and the link test points a link at its folder.
        writeText(base / "outside/secret", "S");
    }
    CString path(const std::string& relative) { return CString::FromUtf8((base / relative).string()); }
    fs::path base;
};

TEST_F(CopyFolder, CopiesFilesAndSubfoldersReplacingOldFiles)
{
    writeText(base / "dst/a.ini", "old");
    EXPECT_TRUE(copyFolder(path("src"), path("dst")));
    EXPECT_EQ(apptest::bytesOf(path("dst/a.ini")), "A");
    EXPECT_EQ(apptest::bytesOf(path("dst/sub/b.txt")), "B");
    // Missing parents are made.
    EXPECT_TRUE(copyFolder(path("src"), path("deep/er/dst")));
    EXPECT_EQ(apptest::bytesOf(path("deep/er/dst/sub/b.txt")), "B");
    // A target that cannot be made.
    EXPECT_FALSE(copyFolder(path("src"), path("outside/secret/x")));
}

// A link in the source is made again as a link, so what it points to is not copied. A target
// inside the source is refused, since the copy would then run into its own output.
TEST_F(CopyFolder, FollowsNoLinkAndRefusesATargetInsideTheSource)
{
    fs::create_directory_symlink(base / "outside", base / "src/link");
    EXPECT_TRUE(copyFolder(path("src"), path("dst")));
    EXPECT_TRUE(fs::is_symlink(base / "dst/link"));
    EXPECT_EQ(fs::read_symlink(base / "dst/link"), base / "outside");
    // The paths are built to reach the source by detours: src/sub/../inner is src/inner, and
    // src/link/.. is the parent of outside, which leads back to src/x.
    for (const char* inside : {"src/inner", "src", "src/sub/../inner", "src/link/../src/x"}) {
        EXPECT_FALSE(copyFolder(path("src"), path(inside))) << inside;
    }
    // The refusal has to come before any folder is made.
    EXPECT_FALSE(fs::exists(base / "src/inner"));
    // The source named through a link is the same folder.
    fs::create_directory_symlink(base / "src", base / "alias");
    // The text of the two paths has no common start here, so comparing them unresolved would miss
    // that alias is src.
    EXPECT_FALSE(copyFolder(path("alias"), path("src/inner")));
}

} // namespace
