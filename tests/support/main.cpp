// Test entry point shared by every test executable: each run gets a fresh
// settings folder of its own, so no test ever touches the user's files, and
// works in it: a relative file name a test or a tool it runs writes lands
// there too, never in the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvex-test-XXXXXX").string();
    char* home = mkdtemp(tmpl.data());
    if (home != nullptr) {
        setenv("ORVEX_HOME", home, 1);
        std::error_code ec;
        std::filesystem::current_path(home, ec);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (home != nullptr) {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(home, ec);
    }
    return rc;
}
