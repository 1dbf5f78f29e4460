// scripts/check-floors run as a program on small made-up repositories: an
// include that runs upward, or across one floor, or a window header outside
// a ui/ folder, is named with its file and line and fails the check, whether
// it is written with quotes or angle brackets; one that runs downward (beside
// the includer, from the root, through "..") passes; and the project's own
// repository passes.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(ORVEX_TEST_DATA) + "/../../scripts/check-floors";

struct Check {
    int exitCode = -1;
    std::string output;
};

Check runCheck(const std::string& root)
{
    Check c;
    const platform::ProcessResult r = platform::runProcess({"python3", kScript, root}, 60000, &c.output);
    EXPECT_TRUE(r.started);
    c.exitCode = r.exitCode;
    return c;
}

// A repository of the given files (path -> text) under a fresh folder,
// with the folders of kFloors (empty where no file is given).
std::string makeRepository(const std::string& name, const std::map<std::string, std::string>& files)
{
    const fs::path root = fs::temp_directory_path() / ("orvex-floors-" + std::to_string(::getpid())) / name;
    fs::remove_all(root);
    for (const char* folder : {"low", "mid", "side", "high"})
        fs::create_directories(root / folder);
    for (const auto& [path, text] : files) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary) << text;
    }
    return root.string();
}

struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    int exitCode;
    std::vector<std::string> lines;  // each must appear in the output
};

// Three floors, ground first; mid and side share the second.
const char* kFloors = "# ground first\nlow\nmid side  # one floor\nhigh\n";

TEST(FloorCheck, NamesEveryIncludeAgainstTheFloors)
{
    const std::vector<Case> cases = {
        {"downward",
         {{"scripts/floors.txt", kFloors},
          {"low/a.h", "#pragma once\n"},
          {"low/a.cpp", "#include \"a.h\"\n#include <vector>\n"},
          {"mid/b.h", "#include \"low/a.h\"\n"},
          {"mid/deep/c.h", "#include \"../b.h\"\n#include \"../../low/a.h\"\n#include \"generated.h\"\n"},
          {"side/ui/w.cpp", "#include " "<wx/window.h>\n"},
          {"high/d.cpp", " #  include \"mid/b.h\"\n#include \"side/ui/w.cpp\"\n"},
          // Angle includes are looked for from the root only, as the compiler
          // does: <a.h> beside low/a.h names no project file.
          {"high/e.cpp", "#include <low/a.h>\n#include <vector>\n"},
          {"low/f.cpp", "#include <a.h>\n#include <d.cpp>\n"}},
         0,
         {"check-floors: 8 files, every include runs downward"}},
        {"upward",
         {{"scripts/floors.txt", kFloors},
          {"low/a.h", "#pragma once\n\n#include \"high/d.h\"\n"},
          {"mid/deep/c.h", "#include \"../../high/d.h\"\n"},
          {"mid/e.cpp", "#include <vector>\n\n  #  include <high/d.h>\n"},
          {"high/d.h", "#pragma once\n"}},
         1,
         {"low/a.h:3: includes high/d.h: runs upward from low (floor 1) to high (floor 3)",
          "mid/deep/c.h:1: includes high/d.h: runs upward from mid (floor 2) to high (floor 3)",
          "mid/e.cpp:3: includes high/d.h: runs upward from mid (floor 2) to high (floor 3)"}},
        {"across",
         {{"scripts/floors.txt", kFloors},
          {"mid/b.h", "#include \"side/s.h\"\n#include <side/s.h>\n"},
          {"side/s.h", ""}},
         1,
         {"mid/b.h:1: includes side/s.h: mid and side share a floor and never include each other",
          "mid/b.h:2: includes side/s.h: mid and side share a floor and never include each other"}},
        {"windows",
         {{"scripts/floors.txt", kFloors}, {"low/ui/w.h", "#include " "<wx/frame.h>\n"},
          {"low/model.h", "\n#include " "<wx/string.h>\n"}},
         1,
         {"low/model.h:2: includes <wx/string.h>: windows belong in a ui/ folder"}},
        {"folders",
         {{"scripts/floors.txt", "low/inner\nhigh\nnowhere\nhigh\n"},
          {"low/inner/a.h", ""},
          {"low/other/b.h", ""},
          {"high/c.h", ""}},
         1,
         {"low/other/b.h: its folder is on no floor of scripts/floors.txt",
          "scripts/floors.txt:3: nowhere is no folder", "scripts/floors.txt:4: high is on two floors"}},
        {"architecture",
         {{"scripts/floors.txt", kFloors},
          {"ARCHITECTURE.md", "Floors: `low/`, `mid/` beside `side/`.\nThe high floor: high/ on top.\n"},
          {"high/d.h", ""}},
         1,
         {"ARCHITECTURE.md: names no `high/` (a room of scripts/floors.txt)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Check check = runCheck(makeRepository(c.name, c.files));
        EXPECT_EQ(check.exitCode, c.exitCode) << check.output;
        for (const std::string& line : c.lines)
            EXPECT_NE(check.output.find(line + "\n"), std::string::npos) << line << "\nin:\n" << check.output;
        if (c.exitCode == 1) {
            // Only the named faults: one line each.
            EXPECT_EQ(static_cast<size_t>(std::count(check.output.begin(), check.output.end(), '\n')),
                      c.lines.size())
                << check.output;
        }
    }
    fs::remove_all(fs::temp_directory_path() / ("orvex-floors-" + std::to_string(::getpid())));
}

TEST(FloorCheck, TheProjectStandsInItsFloors)
{
    const Check check = runCheck(std::string(ORVEX_TEST_DATA) + "/../..");
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
