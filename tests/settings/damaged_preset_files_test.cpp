// A damaged preset file waits for its own save: adding and removing the
// other presets of its folder (orvextool preset add and remove, which save
// as the preset dialogs do) leave its bytes as they are, also once a removal
// renames it, and a copy of it stays kept beside it under its number.
#include "orvextool_run.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace tooltest;

namespace {

namespace fs = std::filesystem;

// The copies kept of a damaged file of the folder that hold these bytes
// (of the file of that name, when one is given).
int copiesHolding(const std::string& folder, const std::string& bytes, const std::string& of = "")
{
    int copies = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(".ini.damaged-") != std::string::npos && (of.empty() || name.rfind(of + ".damaged-", 0) == 0) &&
            readFile(e.path().string()) == bytes)
            ++copies;
    }
    return copies;
}

} // namespace

TEST_F(OrvextoolTest, ADamagedPresetOutlivesAddingAndRemovingTheOthers)
{
    const struct {
        const char* kind;
        const char* folder;
    } kinds[] = {{"cut", "CutSetting"},
                 {"engrave", "EngraveSetting"},
                 {"bitmap", "BitmapSetting"},
                 {"griddot", "LGPSetting/GridDotSetting"},
                 {"lgpgrid", "LGPSetting/LGPGridSetting"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // Each kind on a program folder of its own (one kind's damaged file
        // is no matter of the others).
        fs::remove_all(home + "/ini");
        const std::string folder = home + "/ini/Setting/" + k.folder + "/";
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(run({"preset", "add", k.kind, name}).status, 0);
        // Preset 1 as the program wrote it, cut inside its last line.
        std::string damaged = readFile(folder + "1.ini");
        ASSERT_GT(damaged.size(), 8u);
        damaged.resize(damaged.size() - 5);
        writeFile(folder + "1.ini", damaged);
        const std::string third = readFile(folder + "2.ini");

        ToolRun r = run({"preset", "add", k.kind, "d"});
        EXPECT_NE(r.err.find("1.ini is damaged"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(folder + "1.ini"), damaged) << "written over by the add of another preset";
        EXPECT_TRUE(fs::exists(folder + "3.ini"));
        EXPECT_EQ(copiesHolding(folder, damaged), 1);

        // Removing preset 0 moves the damaged file to 0.ini as it is, its
        // copy with it (no copy under its old number beside the whole
        // file of another preset); the presets after it move down.
        run({"preset", "remove", k.kind, "0"});
        EXPECT_EQ(readFile(folder + "0.ini"), damaged);
        EXPECT_EQ(readFile(folder + "1.ini"), third);
        EXPECT_FALSE(fs::exists(folder + "3.ini"));
        EXPECT_EQ(copiesHolding(folder, damaged, "0.ini"), 1);
        EXPECT_EQ(copiesHolding(folder, damaged, "1.ini"), 0);
        run({"preset", "add", k.kind, "e"});
        EXPECT_EQ(readFile(folder + "0.ini"), damaged) << "written over by an add after the removal";
        EXPECT_TRUE(fs::exists(folder + "3.ini"));
        EXPECT_GE(copiesHolding(folder, damaged), 1);

        // Removing the damaged preset itself removes its copy with it.
        run({"preset", "remove", k.kind, "0"});
        EXPECT_EQ(readFile(folder + "0.ini"), third);
        EXPECT_EQ(copiesHolding(folder, damaged), 0);
    }
}
