// orvextool password set: the password file as an installer ships it.
#include "platform/process.h"
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the password command in a folder of its own and checks the file it leaves. runSet supplies
// the password as an argument or on standard input, and expectHashedFile then derives the hash
// again from the salt stored in the file. The salt changes from run to run, so the line cannot be
// compared with a fixed text.
const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Runs `orvextool password set ARG` in `home`, with `input` on standard input.
std::string runSet(const fs::path& home, const std::string& arg, const std::string& input, int* code)
{
    // The values travel as positional parameters, so a password with a space needs no escaping.
    // Code 99 marks a folder that could not be made or entered, apart from the tool's own codes.
    // Standard error joins the output, so the search for a shown password covers both.
    const std::vector<std::string> argv = {
        "/bin/sh", "-c", "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; printf '%s' \"$3\" | exec \"$0\" password set \"$2\" 2>&1",
        kTool, home.string(), arg, input};
    std::string out;
    const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
    EXPECT_TRUE(r.started);
    *code = r.exitCode;
    return out;
}

// Whether the file's first line is the hashed form of `password`.
void expectHashedFile(const fs::path& file, const std::string& password)
{
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const std::string head = "pbkdf2-sha256$200000$";
    // 32 hex digits are a 16-byte salt, then one '$', then 64 digits for the 32-byte key.
    ASSERT_EQ(line.size(), head.size() + 32 + 1 + 64) << line;
    ASSERT_EQ(line.substr(0, head.size()), head) << line;
    ASSERT_EQ(line[head.size() + 32], '$') << line;
    const std::string saltText = line.substr(head.size(), 32);
    const std::string hash = line.substr(head.size() + 33);
    EXPECT_EQ(saltText.find_first_not_of("0123456789abcdef"), std::string::npos) << line;
    std::vector<uint8_t> salt;
    ASSERT_TRUE(platform::fromHex(saltText, salt));
    // The salt goes in as its decoded bytes, not as hex text; the text would give another key.
    const std::vector<uint8_t> key = platform::pbkdf2Sha256(
        password, std::string(salt.begin(), salt.end()), 200000, 32);
    EXPECT_EQ(platform::toHex(key.data(), key.size()), hash);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace

TEST(PasswordTool, SetWritesTheHashedFileFromTheArgumentOrStandardInput)
{
    const fs::path home = fs::path(std::getenv("ORVEX_HOME")) / "password-tool";
    fs::remove_all(home);
    fs::create_directories(home);
    int code = -1;
    std::string out = runSet(home, "s3cret word", "", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << "the password is not shown";
    expectHashedFile(home / "code.txt", "s3cret word");
    // Again from standard input: a fresh salt, the old file replaced.
    const std::string first = [&] {
        std::ifstream in(home / "code.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The newline that ends the input is not part of the password.
    out = runSet(home, "-", "other\n", &code);
    EXPECT_EQ(code, 0) << out;
    expectHashedFile(home / "code.txt", "other");
    std::ifstream in(home / "code.txt");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}), first);
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" password 2>&1", kTool};
    std::string usage;
    EXPECT_EQ(platform::runProcess(argv, 300000, &usage).exitCode, 2);
    EXPECT_NE(usage.find("usage: orvextool password set"), std::string::npos);
}
