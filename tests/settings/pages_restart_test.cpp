// Every value of the ARM and RD settings pages as an operator sets it: typed,
// checked, chosen or clicked in a page of the System Setting dialog (the
// tool's console steps), confirmed with OK, read by a fresh start (a new
// run of the tool loads the settings as the program's start loads them),
// the page opened again: each field shows what was set. Each page is set
// twice, most fields at both ends of what they take, and an OK that changes
// nothing afterwards writes every file of the device back byte for byte.
#include "orvextool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using tooltest::OrvextoolTest;

namespace {

// One field: a step ("set" an edit, "check" a box, "choose" a list entry,
// "click" a radio) and the text the page shows for it afterwards ("1" for a
// clicked radio).
struct Field {
    const char* step;
    int id;
    const char* value;
};

Field set(int id, const char* v) { return {"set", id, v}; }
Field check(int id, bool on) { return {"check", id, on ? "1" : "0"}; }
Field choose(int id, const char* index) { return {"choose", id, index}; }
Field click(int id) { return {"click", id, "1"}; }

struct Page {
    const char* name;
    int device;  // its place in the device list the test makes
    int tab;
    // Console steps before the page's (the axis a page shows, the dialog's
    // Load/Save File box that lets the mode page's switches take a click
    // without a controller); the show repeats the page: steps.
    std::vector<std::string> before;
    std::vector<std::vector<Field>> passes;
};

// The devices, in list order: type codes.
const char* const kDevices[] = {
    "90140000",  // 0: ARM
    "52220000",  // 1: RD
    "43140000",  // 2: XAB
    "57140000",  // 3: FYN
    "64140000",  // 4: QY
    "58140000",  // 5: RGD
    "65140000",  // 6: QIZ (focus head)
    "66140000",  // 7: U-NRTA
    "68140000",  // 8: G-TORQ
    "70140000",  // 9: GU-TORQ
};

std::vector<Page> pages()
{
    const std::vector<std::string> toFile = {"check", "1722=1"};
    auto axis = [](int radio) { return std::vector<std::string>{"page:click", std::to_string(radio)}; };
    return {
        // ---- ARM: motor, motion, network, laser, mode.
        {"ARM motor",
         0,
         0,
         {},
         {{set(1065, "1"), set(1066, "1000"), set(1225, "35.5"), set(1453, "2.5"), set(1067, "200"),
           set(1068, "25600"), set(1226, "12800"), set(1454, "3200"), set(1581, "0.1"), set(1405, "50"),
           set(1410, "2.5"), set(1415, "1.25"), set(1582, "500"), set(1406, "100000"), set(1411, "7777"),
           set(1416, "12345"), set(1628, "100"), set(1629, "100000"), set(1630, "7200"), set(1631, "3333"),
           set(1402, "200"), set(1407, "10000"), set(1412, "4500"), set(1417, "250"), set(1583, "1"),
           set(1399, "80000"), set(1584, "5000000"), set(1400, "1234"), set(1127, "0"), set(1128, "20000"),
           set(1129, "12.5"), set(1130, "0.125"), check(1565, false), check(1566, true), check(1567, false),
           check(1568, false)},
          {set(1065, "123.456"), set(1067, "12800"), set(1581, "50"), set(1582, "100000"), set(1628, "100000"),
           set(1402, "10000"), set(1583, "80000"), set(1127, "20000"), check(1565, true), set(1066, "72"),
           set(1068, "6400")}}},
        {"ARM motion",
         0,
         1,
         {},
         {{set(1108, "10"), set(1110, "2000"), set(1209, "300"), set(1906, "50000"), set(1907, "300"),
           set(1251, "10"), set(1252, "100000"), set(1205, "0"), set(1207, "1000"), set(1518, "100"),
           set(1519, "20000"), set(1862, "12345.5"), set(1863, "100"), set(1520, "10000"), check(1565, true),
           check(1566, true), check(1717, true), set(1718, "0.25"), set(1719, "1.5"), set(1720, "100"),
           set(1721, "0"), set(1801, "3.5"), set(1802, "7")},
          {set(1108, "1234"), set(1110, "10"), set(1209, "50000"), set(1906, "300"), set(1907, "12345.678"),
           set(1251, "100000"), set(1252, "10"), set(1205, "12.5"), set(1207, "0"), set(1518, "20000"),
           set(1519, "100"), set(1862, "100"), set(1863, "20000"), set(1520, "100"), check(1565, false),
           check(1566, false), check(1717, false), set(1720, "0.125"), set(1721, "99.5")}}},
        // The address and port in either group (the other group then shows
        // them too), the controller's own values in the lower one.
        {"ARM network",
         0,
         2,
         {},
         {{set(1579, "127.0.0.1"), set(1580, "47500"), set(1581, "0"), set(1180, "255.255.0.0"),
           set(1181, "10.0.0.1"), set(1183, "00"), set(1185, "0A"), set(1187, "7F"), set(1188, "80"),
           set(1189, "C3"), set(1190, "FF")},
          {set(1179, "10.1.2.3"), set(1182, "65535"), set(1581, "1000000"), set(1183, "12")}}},
        {"ARM laser",
         0,
         3,
         {},
         {{choose(1194, "1"), set(1134, "16"), set(1195, "4000000"), set(1261, "0"), set(1293, "100"),
           set(1126, "0.1"), set(1721, "0"), set(1210, "2000000"), set(1211, "0"), set(1135, "0"),
           set(1136, "12.345"), set(1137, "100"), set(1148, "99.5"), set(1149, "100")},
          {choose(1194, "0"), click(1597), set(1195, "31"), set(1261, "12.375"), set(1134, "6"), set(1293, "0.1"),
           set(1126, "0.1"), set(1721, "100"), set(1210, "0"), set(1211, "2000000"), set(1135, "50")},
          {choose(1194, "0"), click(1596), set(1721, "12.5")}}},
        {"ARM mode",
         0,
         4,
         toFile,
         {{click(1214), check(1131, true), check(1133, true), check(1307, true), check(1734, true),
           check(1736, true), check(1803, true), set(1804, "1000"), check(1758, true), check(1759, false),
           check(1761, false), click(1855), check(2102, true), click(1726)},
          {click(1191), set(1192, "-50"), set(1193, "3000"), check(1803, false), click(1854), click(1727),
           check(1131, false)},
          {click(1216), check(1803, true), set(1804, "0")},
          {click(1191), set(1192, "3000"), set(1193, "-50"), set(1804, "12.5"), click(1724)}}},

        // ---- RD: motor (each axis), motion, link, laser, other.
        {"RD motor X",
         1,
         0,
         {},
         {{set(1353, "0.001"), set(2109, "10000000"), set(2113, "5000000"), set(2114, "12.5"), choose(2116, "1"),
           choose(2117, "1"), set(2043, "100"), set(2112, "4500"), set(2001, "30000"), set(1521, "1200"),
           set(2111, "90000"), set(2000, "12000"), check(2115, false), check(2119, true), check(2118, true),
           check(2026, false)},
          {set(1353, "1000000"), set(2109, "1"), set(2113, "1"), set(2114, "0"), choose(2116, "0"),
           choose(2117, "0"), check(2115, true), check(2119, false), check(2118, false), check(2026, true)},
          {set(1353, "123.456")}}},
        {"RD motor Y", 1, 0, axis(2048), {{set(1353, "36.125"), set(2109, "3200"), set(2113, "777")}}},
        {"RD motor Z", 1, 0, axis(2049), {{set(1353, "5.5"), set(2114, "3.25")}}},
        {"RD motor U", 1, 0, axis(2050), {{set(2113, "123"), set(2109, "9999")}}},
        {"RD motion",
         1,
         1,
         {},
         {{set(1907, "300"), set(1963, "1"), set(1865, "200"), set(1863, "1"), check(2175, true), set(1209, "100"),
           set(1962, "150000"), set(1960, "0"), set(2135, "100"), set(1519, "4800"), set(1862, "10"),
           choose(2044, "1"), set(1906, "50000"), set(1108, "100"), set(1253, "150000"), set(1110, "3000"),
           set(1254, "10")},
          {set(1907, "20000"), set(1963, "200"), set(1865, "1"), set(1863, "200"), check(2175, false),
           set(1209, "100000"), set(1962, "100"), set(1960, "300000"), set(2135, "150000"), set(1519, "6"),
           set(1862, "10000"), choose(2044, "0"), set(1906, "600"), set(1108, "3000"), set(1253, "10"),
           set(1110, "100"), set(1254, "150000")},
          // Thousandths its file keeps to the hundredth otherwise.
          {set(1519, "12.345"), set(1862, "1234.5"), set(1962, "100.125"), set(1906, "777.25"),
           set(1209, "12345"), set(1108, "1234")}}},
        {"RD link",
         1,
         2,
         {},
         {{click(1964), choose(1961, "5")}, {click(1965), set(1966, "127.0.0.1")}}},
        // The pre-ignition fields with the type that enables them; the
        // laser frequency in kHz to the hertz.
        {"RD laser",
         1,
         3,
         {},
         {{choose(1194, "2"), choose(2053, "1"), set(1721, "1"), set(1725, "0"), set(1723, "5000"),
           set(1724, "100"), set(1210, "-100000"), set(1211, "100000"), check(1326, false), check(1328, false),
           check(1327, true), check(1324, true), check(1325, false), check(2148, true), set(1134, "16"),
           set(1126, "0"), set(1293, "100"), set(1135, "0"), set(1149, "100"), set(1148, "12.375")},
          {choose(1194, "2"), set(1721, "100"), set(1725, "10000"), set(1723, "10000000"), set(1724, "0"),
           set(1210, "100000"), set(1211, "-100000"), set(1134, "0"), set(1126, "100"), set(1293, "100")},
          {choose(1194, "1"), choose(2053, "0"), set(1725, "1234.567"), set(1723, "0"), set(1724, "12.5"),
           set(1210, "0"), set(1211, "1"), set(1134, "8"), set(1126, "25"), set(1293, "90")},
          {choose(1194, "0"), set(1725, "5.001")}}},
        {"RD other",
         1,
         5,
         {},
         {{click(1214), check(2158, false), check(2176, true), set(2177, "-100"), set(1906, "100"),
           check(2027, true), set(2031, "20000"), set(2032, "-100"), set(2030, "10000"), set(2028, "30000"),
           set(2029, "300000"), check(2040, true), set(2041, "999"), set(1905, "1"), click(1934),
           check(2059, false), choose(2104, "2"), check(2060, true), set(2024, "3000"), set(1303, "-5"),
           set(1305, "5")},
          {click(1191), check(2158, true), check(2176, true), set(2177, "12.345"), set(1906, "-0.125"),
           check(2027, true), set(2031, "0"), set(2032, "100"), set(2030, "1"), set(2028, "12.345"),
           set(2029, "0"), check(2040, true), set(2041, "0"), set(1905, "0.125"), click(2006), check(2060, false),
           set(2024, "0"), set(1303, "1.234"), set(1305, "-4.999"), choose(2104, "0")},
          {check(2059, true), check(2027, false), check(2040, false), check(2176, false)}}},

        // ---- The machine models' own pages (tab "Others").
        {"XAB", 2, 6, {}, {{set(1507, "2750")}, {set(1507, "0")}}},
        {"FYN",
         3,
         6,
         {},
         {{set(1808, "0"), set(1809, "5000"), set(1810, "1234"), set(1811, "1"), check(2107, true)},
          {set(1808, "5000"), set(1809, "0"), check(2107, false)}}},
        {"QY",
         4,
         6,
         {},
         {{set(1502, "3"), set(1503, "7"), set(1505, "45"), set(1289, "12"), set(1290, "-3"), click(1367)},
          {click(1366), set(1505, "0")}}},
        {"RGD",
         5,
         6,
         {},
         {{set(1227, "12.5"), set(1232, "100"), set(1289, "250"), set(1294, "20"), set(1648, "4000"),
           set(1649, "5000"), click(1368)},
          {set(1227, "5000"), set(1232, "0"), click(1366)}}},
        {"QIZ",
         6,
         6,
         {},
         {{check(1359, false), set(1356, "10000"), set(1353, "1.234"), set(1355, "5")},
          {check(1359, true), set(1356, "0"), set(1353, "1000")}}},
        {"U-NRTA",
         7,
         6,
         {},
         {{set(1289, "300"), set(1294, "12.5"), check(1899, true), set(1905, "0.25"), check(1944, false),
           click(1367)},
          {click(1368), check(1899, false), check(1944, true)}}},
        {"G-TORQ",
         8,
         6,
         {},
         {{set(1799, "450"), set(1942, "2.5"), set(1800, "1500"), check(1311, true), check(1901, false),
           click(1821), check(1914, true), check(1941, true), set(1289, "500"), set(1294, "150"), click(1368),
           check(1844, false), click(1847)},
          {click(1820), set(1289, "0"), set(1294, "10000"), click(1367), click(1846)}}},
        // A feed choice clicked after the edits keeps what was typed.
        {"GU-TORQ",
         9,
         6,
         {},
         {{set(1799, "450"), set(1942, "2.5"), set(1800, "1500"), check(1311, true), check(1901, false),
           click(1946), set(1947, "77"), set(1948, "250"), set(1294, "150"), check(1899, true),
           check(1944, true), set(1905, "0.35")},
          {click(1821), check(1822, true), set(1799, "0.125"), set(1942, "0"), set(1800, "0")}}},
    };
}

// The pages' controls as `page:show` prints them, one map (id to text) a
// page: the pages' lists are parted by the lines of the `tabs` step, which
// hold no tab character.
std::vector<std::map<int, std::string>> shownPages(const std::string& out)
{
    std::vector<std::map<int, std::string>> pages(1);
    std::istringstream in(out);
    bool parted = false;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            if (!parted)
                pages.emplace_back();
            parted = true;
            continue;
        }
        parted = false;
        const size_t second = line.find('\t', tab + 1);
        if (line.find('#') > tab && second != std::string::npos)
            pages.back()[std::stoi(line.substr(0, tab))] = line.substr(second + 1);
    }
    return pages;
}

// The bytes of every file under a device's folder.
std::map<std::string, std::string> folderBytes(const std::string& folder)
{
    std::map<std::string, std::string> bytes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            bytes[e.path().string()] = tooltest::readFile(e.path().string());
    return bytes;
}

} // namespace

// Each device's pages are set in one run of the dialog a pass (tab by tab,
// then OK), and shown in one run after it.
TEST_F(OrvextoolTest, EveryValueSetInASettingsPageIsReadBackAfterARestart)
{
    for (const char* code : kDevices)
        ASSERT_EQ(run({"device", "create", "--type", code, "--name", std::string("m") + code}).status, 0) << code;
    const std::vector<Page> all = pages();
    for (int device = 0; device < static_cast<int>(std::size(kDevices)); ++device) {
        SCOPED_TRACE(kDevices[device]);
        std::vector<const Page*> mine;
        size_t passes = 0;
        for (const Page& page : all)
            if (page.device == device) {
                mine.push_back(&page);
                passes = std::max(passes, page.passes.size());
            }
        const std::vector<std::string> open = {"machine-settings", "console", "select", std::to_string(device)};
        for (size_t pass = 0; pass < passes; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass + 1));
            std::vector<std::string> setting = open;
            std::vector<std::string> showing = open;
            std::vector<const Page*> shownOrder;
            for (const Page* page : mine) {
                if (pass >= page->passes.size())
                    continue;
                for (std::vector<std::string>* args : {&setting, &showing})
                    args->insert(args->end(), {"tab", std::to_string(page->tab)});
                setting.insert(setting.end(), page->before.begin(), page->before.end());
                for (const Field& f : page->passes[pass]) {
                    setting.push_back(std::string("page:") + f.step);
                    setting.push_back(std::string(f.step) == "click" ? std::to_string(f.id)
                                                                      : std::to_string(f.id) + "=" + f.value);
                }
                // The page opened again as the operator finds it (on its
                // axis).
                for (size_t i = 0; i + 1 < page->before.size(); ++i)
                    if (page->before[i].rfind("page:", 0) == 0)
                        showing.insert(showing.end(), {page->before[i], page->before[i + 1]});
                showing.insert(showing.end(), {"tabs", "page:show"});
                shownOrder.push_back(page);
            }
            setting.insert(setting.end(), {"click", "1"});
            const tooltest::ToolRun stored = run(setting);
            ASSERT_EQ(stored.status, 0) << stored.err;
            EXPECT_NE(stored.out.find("closed=OK"), std::string::npos) << stored.out << stored.err;
            EXPECT_EQ(stored.err.find("box:"), std::string::npos) << stored.err;

            // A fresh start: each page opened again shows what was set.
            const tooltest::ToolRun read = run(showing);
            ASSERT_EQ(read.status, 0) << read.err;
            const std::vector<std::map<int, std::string>> shown = shownPages(read.out);
            ASSERT_EQ(shown.size(), shownOrder.size() + 1) << read.out;
            for (size_t k = 0; k < shownOrder.size(); ++k) {
                SCOPED_TRACE(shownOrder[k]->name);
                for (const Field& f : shownOrder[k]->passes[pass]) {
                    const auto it = shown[k + 1].find(f.id);
                    ASSERT_NE(it, shown[k + 1].end()) << f.id;
                    EXPECT_EQ(it->second, f.value) << f.step << " " << f.id;
                }
            }
        }
        // An OK that changes nothing writes the device's files as they are.
        const std::string folder = home + "/ini/Device/" + std::to_string(device);
        const auto before = folderBytes(folder);
        std::vector<std::string> untouched = open;
        untouched.insert(untouched.end(), {"click", "1"});
        ASSERT_EQ(run(untouched).status, 0);
        const auto after = folderBytes(folder);
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [file, bytes] : before) {
            const auto it = after.find(file);
            ASSERT_NE(it, after.end()) << file;
            EXPECT_EQ(it->second, bytes) << file << " was changed by an OK that changed nothing";
        }
    }
}
