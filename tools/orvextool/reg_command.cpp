// orvextool reg: read, write, delete and dump registry values.
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/path_map.h"
#include "platform/registry.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/tool_args.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace orvextool;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: orvextool reg get [--size N] KEY NAME\n"
                         "       orvextool reg set KEY NAME dword|sz|binary|double|hex(N) DATA\n"
                         "       orvextool reg delete KEY [NAME]\n"
                         "       orvextool reg dump [KEY]\n"
                         "KEY: HKCU\\... or HKEY_CURRENT_USER\\... (HKLM, HKEY_LOCAL_MACHINE); NAME @: the default value\n");
    return 2;
}

// Splits "HKCU\Software\..." into the root and the path below it.
bool parseKey(const char* arg, HKEY& root, std::wstring& path)
{
    // Splits at the first backslash: "hkcu\Software\X" gives the head "HKCU" and the path
    // "Software\X". Without a backslash the whole argument is the head and the path is empty,
    // which means the root itself. On false, path has already been overwritten but root has not.
    std::wstring text = wide(arg);
    size_t sep = text.find(L'\\');
    std::wstring head = platform::upperName(text.substr(0, sep));
    path = sep == std::wstring::npos ? std::wstring() : text.substr(sep + 1);
    if (head == L"HKCU" || head == L"HKEY_CURRENT_USER")
        root = HKEY_CURRENT_USER;
    else if (head == L"HKLM" || head == L"HKEY_LOCAL_MACHINE")
        root = HKEY_LOCAL_MACHINE;
    else
        return false;
    return true;
}

// An argument of exactly "@" becomes the empty name, by which the registry calls address a key's
// default value.
std::wstring valueName(const char* arg)
{
    return std::strcmp(arg, "@") == 0 ? std::wstring() : wide(arg);
}

std::string typeName(DWORD type)
{
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    // Types without a name here are printed with their number in hex, as in "hex(8)", which is a
    // form that "reg set" accepts as its kind.
    default: return "hex(" + platform::format("%x", type) + ")";
    }
}

// Hex bytes: "01ff00", also "01,ff,00" or with blanks.
bool parseHexBytes(const char* text, std::string& bytes)
{
    bytes.clear();
    // Holds the high digit of a half-read byte, or -1 between bytes. For "1f" the 1 waits here,
    // then f completes 1 * 16 + 15 = 31.
    int pending = -1;
    for (const char* p = text; *p != 0; ++p) {
        char c = *p;
        if (c == ',' || c == ' ' || c == ':') {
            // A separator may stand only between whole bytes: "01 ff" passes, "0 1" does not.
            if (pending >= 0)
                return false;
            continue;
        }
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        if (pending < 0) {
            pending = d;
        } else {
            bytes.push_back(static_cast<char>(pending * 16 + d));
            pending = -1;
        }
    }
    // An odd number of digits leaves one waiting and fails. Empty text passes with no bytes, so a
    // value of length zero can be set. After a failure, bytes may still hold the part already
    // read.
    return pending < 0;
}

int regGet(int argc, char** argv)
{
    // The buffer is 1 << 20 = 1048576 bytes unless the size option changes it. The option is taken
    // before argc is checked, so that check counts just KEY and NAME.
    unsigned long size = 1ul << 20;
    if (!takeSizeOption(argc, argv, size))
        return 2;
    HKEY root = nullptr;
    std::wstring path;
    if (argc != 2 || !parseKey(argv[0], root, path))
        return usage();
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != 0)
        return fail(3, std::string("no key ") + argv[0]);
    std::wstring name = valueName(argv[1]);
    std::vector<BYTE> data(size);
    // Goes in as the buffer's capacity and comes back as the value's size, which is also how the
    // needed size is known when the buffer is too small.
    DWORD bytes = static_cast<DWORD>(size);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &bytes);
    // Closed before the status is looked at, so that none of the returns below has to do it.
    RegCloseKey(key);
    if (status == 2)
        return fail(3, std::string("no value ") + argv[1]);
    // The needed size goes to standard output by itself, the message to standard error, so a
    // caller can read the number and repeat the command with --size.
    if (status == 234) {
        std::printf("%u\n", bytes);
        return fail(4, "the value needs " + std::to_string(bytes) + " bytes");
    }
    if (status != 0)
        return fail(1, "cannot read the value (error " + std::to_string(status) + ")");
    std::string hex;
    for (DWORD i = 0; i < bytes; ++i)
        hex += platform::format("%02x", data[i]);
    // An empty value prints "-" in place of its bytes, which keeps the line at three fields:
    // "REG_BINARY 0 -" beside "REG_DWORD 4 01000000".
    std::printf("%s %u %s\n", typeName(type).c_str(), bytes, hex.empty() ? "-" : hex.c_str());
    return 0;
}

int regSet(int argc, char** argv)
{
    HKEY root = nullptr;
    std::wstring path;
    if (argc != 4 || !parseKey(argv[0], root, path))
        return usage();
    // The data is converted completely before the key is touched, so a bad kind or bad data
    // returns without having created a key.
    std::string kind = argv[2];
    const char* text = argv[3];
    DWORD type = REG_BINARY;
    std::string bytes;
    if (kind == "dword") {
        int64_t v = 0;
        const char* end = nullptr;
        v = platform::parseInt64(text, &end, 0);
        // The accepted range joins the signed and unsigned 32-bit ranges: -1 and 4294967295 both
        // store ff ff ff ff. Text with no digits, or with something after the number, is refused.
        if (end == text || *end != 0 || v < INT32_MIN || v > UINT32_MAX)
            return fail(2, std::string("bad dword '") + text + "'");
        uint32_t d = static_cast<uint32_t>(v);
        type = REG_DWORD;
        // The bytes are taken out by shifts, low byte first, whatever the host's byte order: 258
        // becomes 02 01 00 00.
        bytes = std::string{static_cast<char>(d & 0xFF), static_cast<char>((d >> 8) & 0xFF),
                            static_cast<char>((d >> 16) & 0xFF), static_cast<char>((d >> 24) & 0xFF)};
    } else if (kind == "sz") {
        type = REG_SZ;
        // The two zero bytes are the UTF-16 terminator, which counts as part of the stored size.
        bytes = platform::toUtf16le(wide(text)) + std::string(2, '\0');
    } else if (kind == "binary") {
        if (!parseHexBytes(text, bytes))
            return fail(2, std::string("bad hex bytes '") + text + "'");
    } else if (kind == "double") {
        double d = 0;
        if (!platform::parseDouble(std::string_view(text), d))
            return fail(2, std::string("bad number '") + text + "'");
        uint64_t bits = 0;
        // Copies the bit pattern, not the number, so that it can be shifted out low byte first:
        // 1.0 ends in the bytes f0 3f.
        std::memcpy(&bits, &d, sizeof d);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    } else if (kind.rfind("hex(", 0) == 0 && kind.size() > 5 && kind.back() == ')') {
        const char* end = nullptr;
        // Cuts off "hex(" and ")": "hex(7)" has 6 characters, so 1 is taken from position 4. The
        // size test above keeps out "hex()", which has 5 and would leave no digits.
        std::string digits = kind.substr(4, kind.size() - 5);
        int64_t t = platform::parseInt64(digits.c_str(), &end, 16);
        if (end == digits.c_str() || *end != 0 || t < 0 || t > UINT32_MAX)
            return usage();
        type = static_cast<DWORD>(t);
        if (!parseHexBytes(text, bytes))
            return fail(2, std::string("bad hex bytes '") + text + "'");
    } else {
        return usage();
    }
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise. Its status and that of the write below
    // share one variable, so both failures end in the same message.
    LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status == 0) {
        std::wstring name = valueName(argv[1]);
        status = RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    if (status != 0)
        return fail(1, "cannot set the value (error " + std::to_string(status) + ")");
    return 0;
}

int regDelete(int argc, char** argv)
{
    HKEY root = nullptr;
    std::wstring path;
    if ((argc != 1 && argc != 2) || !parseKey(argv[0], root, path))
        return usage();
    LSTATUS status;
    // With a NAME just that value is removed and the key stays; without one the key goes with
    // everything below it.
    if (argc == 2) {
        HKEY key = nullptr;
        status = RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
        if (status == 0) {
            std::wstring name = valueName(argv[1]);
            status = RegDeleteValueW(key, name.c_str());
            RegCloseKey(key);
        }
    } else {
        // "reg delete HKCU" parses to an empty path, and the tree delete would then work on the
        // root itself.
        if (path.empty())
            return fail(2, "refusing to delete a whole root");
        status = RegDeleteTreeW(root, path.c_str());
    }
    if (status == 2)
        return fail(3, "not found");
    if (status != 0)
        return fail(1, "cannot delete (error " + std::to_string(status) + ")");
    return 0;
}

int regDump(int argc, char** argv)
{
    if (argc > 1)
        return usage();
    if (argc == 0) {
        std::string text = platform::registryExport(HKEY_CURRENT_USER, nullptr);
        std::string machine = platform::registryExport(HKEY_LOCAL_MACHINE, nullptr);
        // An export's header ends at the first blank line. It is cut from the second export, the 4
        // being the length of "\r\n\r\n", so that the joined output has a single header. If no
        // blank line is found, the text is added whole.
        size_t header = machine.find("\r\n\r\n");
        text += header == std::string::npos ? machine : machine.substr(header + 4);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    HKEY root = nullptr;
    std::wstring path;
    if (!parseKey(argv[0], root, path))
        return usage();
    std::string text = platform::registryExport(root, path.c_str());
    // An empty export is taken to mean that the key does not exist.
    if (text.empty())
        return fail(3, std::string("no key ") + argv[0]);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int runReg(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    std::string sub = argv[0];
    // The handlers get the arguments after the subcommand, so their argv[0] is KEY, or for "get"
    // possibly the size option.
    if (sub == "get")
        return regGet(argc - 1, argv + 1);
    if (sub == "set")
        return regSet(argc - 1, argv + 1);
    if (sub == "delete")
        return regDelete(argc - 1, argv + 1);
    if (sub == "dump")
        return regDump(argc - 1, argv + 1);
    return usage();
}

} // namespace

TOOL_COMMAND("reg",
             "reg get [--size N] KEY NAME   prints TYPE SIZE HEX; exit 3 not found, 4 too small\n"
             "reg set KEY NAME dword|sz|binary|double|hex(N) DATA | reg delete KEY [NAME] | reg dump [KEY]",
             runReg);
