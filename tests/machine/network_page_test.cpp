// The network page's packets and transfers, and the computer-address dialog
// on a fake adapter tree with a fake network manager on PATH.
#include "settings_test_support.h"

#include "orvex/armctl/arm_packet.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/op_usp.h"
#include "platform/net_adapters.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace fs = std::filesystem;

namespace {

class NetworkPage : public ::testing::Test {
protected:
    // Runs before each test, so a test has to build its own files, adapter tree and script folder
    // and cannot lean on what another one left.
    void SetUp() override { clearHome(); }
};

// Parent folders are made first, so a caller can name a deep path in a tree that does not exist
// yet. The stream is a temporary that closes at the end of its statement, so the file is complete
// before anyone reads or executes it. A failed write is not reported.
void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Two Ethernet adapters up (one named with a space and a semicolon), a
// wireless one up, one Ethernet down and the loopback.
class FakeAdapters : public platform::NetworkFacts {
public:
    // Lays out a small copy of the Linux sys/class/net tree under the folder, four one-line files
    // per adapter. The object only remembers the root, so a test may still remove adapters from
    // the disk after construction.
    explicit FakeAdapters(const fs::path& folder) : m_root(folder)
    {
        const fs::path net = folder / "sys/class/net";
        auto add = [&](const char* name, int index, int type, const char* state) {
            writeText(net / name / "ifindex", std::to_string(index) + "\n");
            writeText(net / name / "type", std::to_string(type) + "\n");
            writeText(net / name / "operstate", std::string(state) + "\n");
            writeText(net / name / "address", "52:54:00:ab:cd:0f\n");
        };
        // Type 772 is the kernel's number for loopback; the others carry 1, Ethernet. The wireless
        // adapter has type 1 as well, and only its "wireless" folder sets it apart.
        add("lo", 1, 772, "unknown");
        add("eth0", 2, 1, "up");
        add("eth1", 3, 1, "down");
        add("wlan0", 4, 1, "up");
        fs::create_directories(net / "wlan0/wireless");
        // Index 5 puts this one after wlan0 (4), although by name it would sort before it. The
        // order the tests expect, eth0, wlan0, "my lan;x", therefore follows the index and not the
        // name.
        add("my lan;x", 5, 1, "up");
        // Only the heading line is written, so the table holds no route and no default gateway.
        writeText(folder / "proc/net/route", "Iface\tDestination\tGateway \tFlags\n");
    }
    std::string root() const override { return m_root.string(); }
    // Empty, so these facts tie no address to an adapter; the addresses come from hostAddresses()
    // alone.
    std::vector<platform::InterfaceAddress> interfaceAddresses() const override { return {}; }
    // Returns a copy of the public list, so a test can change "hosts" before the dialog reads it.
    std::optional<std::vector<std::string>> hostAddresses() const override { return hosts; }

    std::vector<std::string> hosts = {"127.0.0.1", "192.168.1.5", "10.0.0.7"};

private:
    fs::path m_root;
};

// A fake "nmcli" first on PATH: it writes its arguments, one a line, and
// exits with the given code.
class FakeNmcli {
public:
    FakeNmcli(const fs::path& folder, int exitCode) : m_folder(folder), m_log(folder / "args.txt")
    {
        fs::create_directories(folder);
        const fs::path script = folder / "nmcli";
        // The redirect truncates the log, so args() shows the latest run only. Each argument is
        // printed through "%s" on its own line, which makes an argument with a space
        // distinguishable from two arguments. The log path stands in single quotes, so the folder
        // name must not contain one.
        writeText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + m_log.string() +
                              "'\nexit " + std::to_string(exitCode) + "\n");
        ::chmod(script.c_str(), 0755);
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        m_oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        ::setenv("PATH", (folder.string() + ":" + m_oldPath).c_str(), 1);
    }
    // PATH belongs to the whole process, so the object must live for as long as the dialog may run
    // the command, and the old value returns when its block ends.
    ~FakeNmcli() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    // If the script has not run there is no log file; the stream then fails to open and the result
    // is an empty string. The tests use that as proof that nothing was started.
    std::string args() const
    {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path m_folder, m_log;
    std::string m_oldPath;
};

// Installs a process-wide default that points into this object, so it has to outlive every
// exchange made under it. The destructor body clears the pointer before the member itself is
// destroyed.
struct LinkScope {
    CKAlwaysReachable reach;
    LinkScope() { CKSocketIOJobExporter::setDefaultReachability(&reach); }
    ~LinkScope() { CKSocketIOJobExporter::setDefaultReachability(nullptr); }
};

} // namespace

TEST_F(NetworkPage, DottedQuads)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {{L"192.168.10.199", true, 0xC0A80AC7u}, {L"0.0.0.0", true, 0},
                          {L"255.255.255.255", true, 0xFFFFFFFFu}, {L"256.1.1.1", false, 0},
                          {L"1.2.3", false, 0},                   {L"1.2.3.4 ", false, 0},
                          {L"1.2.3.4;rm", false, 0},              {L"", false, 0},
                          {L"0001.2.3.4", false, 0}};
    for (const Case& c : cases) {
        uint32_t v = 7;
        EXPECT_EQ(parseDottedQuad(CString(c.text), v), c.ok) << CString(c.text).ToUtf8();
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    EXPECT_EQ(dottedQuad(0xC0A80A01u).ToUtf8(), "192.168.10.1");
}

// Reset changes page and device, the packet is compared byte by byte, and Output then sends it to
// the simulator. The typed current address only decides where the packet goes; its contents stay
// the factory values.
TEST_F(NetworkPage, ResetThenOutputWritesTheFactoryBlock)
{
    setPassword();
    armsim::Options o;
    // Makes the simulator's log lines carry the received bytes, which the wait for "rx 12/9" below
    // matches.
    o.hex = true;
    Sim sim(o);
    LinkScope scope;
    std::unique_ptr<CKDevice> device(newSimDevice(sim.port()));
    Answers answers;
    answers.password = L"secret";
    answers.havePassword = true;
    CKNetworkSettingDlg page(device.get());
    page.init();
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::ID_CURRENT_IP).ToUtf8(), "127.0.0.1");
    answers.questions = {IDOK};
    page.click(CKNetworkSettingDlg::ID_RESET);
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::ID_CURRENT_IP).ToUtf8(), "192.168.10.199");
    // Reset reaches the device at once; no storeToDevice() was called.
    EXPECT_EQ(device->getIpAddress(), 0xC0A80AC7u);
    // The packet of the factory values (the sum filled when written).
    auto p = page.buildWritePacket();
    // The 16-bit words are little-endian: 0c00 is 12, 1d00 the length 29, 0900 the sub-command 9.
    // Address, mask and gateway follow with their first part first, then six MAC bytes, then the
    // port, 8813 = 0x1388 = 5000. That makes 8 + 12 + 6 + 2 = 28 bytes, and the sum is the 29th.
    EXPECT_EQ(hexOf(p.data(), 28), "aa550c001d000900" "c0a80ac7" "ffffff00" "c0a80a01" "ffffffffffff" "8813");
    // Output goes to the current address; here the simulator's.
    page.typeText(CKNetworkSettingDlg::ID_CURRENT_IP, CString(L"127.0.0.1"));
    // Needed as well as the address, since Reset has put the port at 5000 and the simulator
    // listens on its own.
    page.typeText(CKNetworkSettingDlg::ID_CURRENT_PORT, CString::FromUtf8(std::to_string(sim.port())));
    page.click(CKNetworkSettingDlg::ID_OUTPUT);
    EXPECT_EQ(sim.waitForCount("rx 12/9 29 ok aa550c001d000900c0a80ac7ffffff00c0a80a01ffffffffffff8813", 1), 1u);
    // After the write the program reaches the controller at its new address.
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::ID_CURRENT_IP).ToUtf8(), "192.168.10.199");
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::ID_CURRENT_PORT).ToUtf8(), "5000");
    EXPECT_EQ(device->getPort(), 5000);
}

// A MAC byte is shown as two upper-case hex digits (10 as "0A") and one digit is enough when typed
// ("a" is 10). A text that is not hex, "G1", passes validate() and is stored as 0, whereas a
// malformed mask is refused with one message.
TEST_F(NetworkPage, MacTextsAndReads)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    device.setMacByte(0, 10);
    CKNetworkSettingDlg page(&device);
    page.init();
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::MAC_IDS[0]).ToUtf8(), "0A");
    page.typeText(CKNetworkSettingDlg::MAC_IDS[1], CString(L"a"));
    page.typeText(CKNetworkSettingDlg::MAC_IDS[2], CString(L"G1"));
    ASSERT_TRUE(page.validate());
    page.storeToDevice();
    EXPECT_EQ(device.getMacByte(1), 10);
    EXPECT_EQ(device.getMacByte(2), 0);
    // A bad address is refused and nothing is stored.
    Answers answers;
    page.typeText(CKNetworkSettingDlg::ID_MASK, CString(L"255.255.255"));
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(answers.boxes.size(), 1u);
    // The read reply's block: IP, mask, gateway, MAC.
    std::array<BYTE, 20> block{};
    // 4 + 4 + 4 + 6 = 18 values go into a block of 20, so the last two bytes stay zero.
    const BYTE values[] = {10, 0, 0, 9, 255, 255, 0, 0, 10, 0, 0, 1, 1, 2, 3, 4, 5, 0xAB};
    std::copy(std::begin(values), std::end(values), block.begin());
    page.parseReadBlock(block);
    EXPECT_EQ(dottedQuad(page.m_uCurrentIp).ToUtf8(), "10.0.0.9");
    EXPECT_EQ(dottedQuad(page.m_uMask).ToUtf8(), "255.255.0.0");
    EXPECT_EQ(page.m_sMac[5].ToUtf8(), "AB");
}

// The device keeps one address and one port, each shown in both groups:
// the one the operator typed is stored whichever group it was typed in (the
// upper one where both were changed), both groups show it after Apply, and
// a port no packet can carry is refused.
TEST_F(NetworkPage, TheAddressAndPortTypedInEitherGroupAreStoredAndShownInBoth)
{
    const struct {
        const char* name;
        // Typed into the upper and the lower group (null: left as shown).
        const wchar_t* currentIp;
        const wchar_t* currentPort;
        const wchar_t* newIp;
        const wchar_t* newPort;
        bool taken;
        const char* storedIp;
        int storedPort;
    } cases[] = {
        {"the upper group", L"127.0.0.1", L"47500", nullptr, nullptr, true, "127.0.0.1", 47500},
        {"the lower group", nullptr, nullptr, L"10.0.0.9", L"6000", true, "10.0.0.9", 6000},
        {"both", L"127.0.0.1", L"47500", L"10.0.0.9", L"6000", true, "127.0.0.1", 47500},
        {"the upper port, the lower address", nullptr, L"47500", L"10.0.0.9", nullptr, true, "10.0.0.9", 47500},
        {"neither", nullptr, nullptr, nullptr, nullptr, true, "192.168.10.100", 5000},
        {"the largest port", nullptr, L"65535", nullptr, nullptr, true, "192.168.10.100", 65535},
        {"beyond a packet's field", nullptr, L"65536", nullptr, nullptr, false, "192.168.10.100", 5000},
        {"below", nullptr, nullptr, nullptr, L"-1", false, "192.168.10.100", 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
        device.setIpAddress(0xC0A80A64u);
        device.setPort(5000);
        Answers answers;
        CKNetworkSettingDlg page(&device);
        page.init();
        const std::pair<int, const wchar_t*> typed[] = {{CKNetworkSettingDlg::ID_CURRENT_IP, c.currentIp},
                                                        {CKNetworkSettingDlg::ID_CURRENT_PORT, c.currentPort},
                                                        {CKNetworkSettingDlg::ID_NEW_IP, c.newIp},
                                                        {CKNetworkSettingDlg::ID_NEW_PORT, c.newPort}};
        for (const auto& [id, text] : typed)
            if (text != nullptr)
                page.typeText(id, CString(text));
        // An assertion and not an expectation: storing after the wrong verdict would make the
        // checks below meaningless.
        ASSERT_EQ(page.validate(), c.taken);
        EXPECT_EQ(answers.boxes.size(), c.taken ? 0u : 1u);
        if (c.taken)
            page.storeToDevice();
        // Checked for refused rows too, where the device must still hold its starting values.
        EXPECT_EQ(dottedQuad(device.getIpAddress()).ToUtf8(), c.storedIp);
        EXPECT_EQ(device.getPort(), c.storedPort);
        if (!c.taken)
            continue;
        for (int id : {CKNetworkSettingDlg::ID_CURRENT_IP, CKNetworkSettingDlg::ID_NEW_IP})
            EXPECT_EQ(page.getText(id).ToUtf8(), c.storedIp) << id;
        for (int id : {CKNetworkSettingDlg::ID_CURRENT_PORT, CKNetworkSettingDlg::ID_NEW_PORT})
            EXPECT_EQ(page.getText(id).ToUtf8(), std::to_string(c.storedPort)) << id;
        // A second Apply with nothing typed keeps them.
        ASSERT_TRUE(page.validate());
        page.storeToDevice();
        EXPECT_EQ(dottedQuad(device.getIpAddress()).ToUtf8(), c.storedIp);
        EXPECT_EQ(device.getPort(), c.storedPort);
    }
}

TEST_F(NetworkPage, FileReadinWithoutTheRecordChangesNothing)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    Answers answers;
    answers.path = CString::FromUtf8(uspPath("net.USP"));
    {
        // Opening the stream and writing nothing leaves a file that exists but holds no record, a
        // different case from a file that cannot be opened.
        std::ofstream out(uspPath("net.USP"), std::ios::binary);
    }
    CKNetworkSettingDlg page(&device);
    page.init();
    page.setToFileMode(1);
    const std::string before = page.getText(CKNetworkSettingDlg::ID_NEW_IP).ToUtf8();
    answers.questions = {IDOK};
    page.click(CKNetworkSettingDlg::ID_READIN);
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::ID_NEW_IP).ToUtf8(), before);
    // Output into the file, then Readin brings the values back.
    page.typeText(CKNetworkSettingDlg::ID_NEW_IP, CString(L"10.1.2.3"));
    page.typeText(CKNetworkSettingDlg::ID_NEW_PORT, CString(L"6000"));
    page.click(CKNetworkSettingDlg::ID_OUTPUT);
    // One whole packet: 28 bytes and the sum.
    EXPECT_EQ(fileBytes(uspPath("net.USP")).size(), 29u);
    page.typeText(CKNetworkSettingDlg::ID_NEW_IP, CString(L"1.1.1.1"));
    answers.questions = {IDOK};
    page.click(CKNetworkSettingDlg::ID_READIN);
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::ID_NEW_IP).ToUtf8(), "10.1.2.3");
    // The port was typed in the lower group; after Readin the upper group shows it too.
    EXPECT_EQ(page.getText(CKNetworkSettingDlg::ID_CURRENT_PORT).ToUtf8(), "6000");
}

TEST_F(NetworkPage, SetIpListsAdaptersAndPairsSelections)
{
    FakeAdapters facts(homeFolder() / "net");
    // The dialog reads the facts through this global pointer, so it is set before init() and
    // cleared before "facts" goes out of scope.
    platform::setNetworkFacts(&facts);
    CKSETIPDLG dialog;
    dialog.init();
    ASSERT_EQ(dialog.adapters(), (std::vector<std::string>{"eth0", "wlan0", "my lan;x"}));
    ASSERT_EQ(dialog.localAddresses(), (std::vector<std::string>{"192.168.1.5", "10.0.0.7"}));
    EXPECT_EQ(dialog.getSel(CKSETIPDLG::ID_ADAPTER), 0);
    // At opening the two lists are not paired: adapter 0 stands beside address 1. Only a selection
    // moves the other list to the same position, or to the first entry if it is too short.
    EXPECT_EQ(dialog.getSel(CKSETIPDLG::ID_LOCAL_ADDRESS), 1);
    EXPECT_EQ(dialog.getText(CKSETIPDLG::ID_NEW_ADDRESS).ToUtf8(), "192.168.1.101");
    EXPECT_FALSE(dialog.isEnabled(CKSETIPDLG::ID_NEW_ADDRESS));
    dialog.select(CKSETIPDLG::ID_ADAPTER, 2);
    EXPECT_EQ(dialog.getSel(CKSETIPDLG::ID_LOCAL_ADDRESS), 0) << "no address at position 2: the first";
    dialog.select(CKSETIPDLG::ID_LOCAL_ADDRESS, 1);
    EXPECT_EQ(dialog.getSel(CKSETIPDLG::ID_ADAPTER), 1);
    // Modify unchecked: OK closes without running anything.
    FakeNmcli nmcli(homeFolder() / "bin", 0);
    dialog.click(IDOK);
    EXPECT_EQ(dialog.getResult(), IDOK);
    EXPECT_EQ(nmcli.args(), "");
    platform::setNetworkFacts(nullptr);
}

TEST_F(NetworkPage, SetIpRunsTheBackEndWithoutAShell)
{
    FakeAdapters facts(homeFolder() / "net");
    platform::setNetworkFacts(&facts);
    Answers answers;
    {
        FakeNmcli nmcli(homeFolder() / "bin", 0);
        CKSETIPDLG dialog;
        dialog.init();
        // Position 2 is "my lan;x", the name a shell would split at the space and cut at the
        // semicolon.
        dialog.select(CKSETIPDLG::ID_ADAPTER, 2);
        dialog.click(CKSETIPDLG::ID_MODIFY);
        EXPECT_TRUE(dialog.isEnabled(CKSETIPDLG::ID_NEW_ADDRESS));
        // Not a dotted quad: a message, nothing run, the dialog stays.
        dialog.typeText(CKSETIPDLG::ID_NEW_ADDRESS, CString(L"10.0.0.5 ; reboot"));
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), platform::CDialogModel::RESULT_OPEN);
        EXPECT_EQ(nmcli.args(), "");
        dialog.typeText(CKSETIPDLG::ID_NEW_ADDRESS, CString(L"10.0.0.5"));
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), IDOK);
        // The adapter name arrives as one argument, semicolon and all.
        EXPECT_EQ(nmcli.args(), "device\nmodify\nmy lan;x\nipv4.method\nmanual\nipv4.addresses\n10.0.0.5/24\n"
                                "ipv4.gateway\n10.0.0.1\n");
    }
    {
        // A back end that fails: a message, and the dialog stays open.
        FakeNmcli nmcli(homeFolder() / "bin2", 4);
        CKSETIPDLG dialog;
        dialog.init();
        // No adapter is selected here, so the first one, eth0, is used and must be named in the
        // message.
        dialog.click(CKSETIPDLG::ID_MODIFY);
        // Drops the message left by the bad address in the block above, so the count of one
        // belongs to this click.
        answers.boxes.clear();
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), platform::CDialogModel::RESULT_OPEN);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_NE(answers.boxes[0].find("eth0"), std::string::npos);
        EXPECT_NE(answers.boxes[0].find("code 4"), std::string::npos);
    }
    {
        // No adapter up: Modify cannot be checked and OK does nothing.
        FakeAdapters none(homeFolder() / "none");
        // Removes the three adapters that are up. The loopback and eth1 remain, so the list is
        // empty although the tree is not.
        fs::remove_all(homeFolder() / "none/sys/class/net/eth0");
        fs::remove_all(homeFolder() / "none/sys/class/net/wlan0");
        fs::remove_all(homeFolder() / "none/sys/class/net/my lan;x");
        platform::setNetworkFacts(&none);
        CKSETIPDLG dialog;
        dialog.init();
        EXPECT_TRUE(dialog.adapters().empty());
        EXPECT_FALSE(dialog.isEnabled(CKSETIPDLG::ID_MODIFY));
        dialog.click(IDOK);
        // Unlike OK with Modify unchecked and adapters present, which closes with IDOK, this click
        // leaves the dialog open.
        EXPECT_EQ(dialog.getResult(), platform::CDialogModel::RESULT_OPEN);
    }
    platform::setNetworkFacts(nullptr);
}
