// Helpers of the settings and record tests: files in the program folder
// ($ORVEX_HOME, fresh for each test executable), their bytes, and ini keys.
#pragma once

#include "orvex/settings/module_folder.h"
#include "platform/afx.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/textable.h"

#include <fstream>
#include <sstream>
#include <string>

namespace apptest {

// A fresh folder under the program folder, as the system writes it
// (backslashes, no trailing separator).
inline CString freshFolder(const wchar_t* name)
{
    const CString folder = getModuleFolder() + L"t\\" + name;
    platform::deleteTree(folder.GetString());
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    return folder;
}

inline std::string bytesOf(const CString& path)
{
    std::ifstream in(platform::mapPath(path.GetString()), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeBytes(const CString& path, const std::string& bytes)
{
    std::ofstream out(platform::mapPath(path.GetString()), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The value of a key, or "<missing>".
inline std::wstring iniValue(const CString& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[1024];
    GetPrivateProfileStringW(section, key, L"<missing>", buffer, 1024, file.GetString());
    return buffer;
}

inline void setIni(const CString& file, const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    WritePrivateProfileStringW(section, key, value, file.GetString());
}

// "\n" line ends turned into the CR LF the profile functions write.
inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A record's text form, as its writer gives it.
inline std::string textOf(IKTextable& record)
{
    CKStringTextFeeder sink;
    record.writeText(&sink);
    return sink.text();
}

// The text as the settings store it, scrambled, and back.
inline std::string scrambled(const std::string& text)
{
    CKStringTextFeeder sink;
    CKScrambleTextFeeder scrambler(&sink);
    scrambler.begin(true);
    scrambler.write(text.data(), static_cast<int>(text.size()));
    scrambler.end();
    return sink.text();
}

inline std::string unscrambled(const std::string& stored)
{
    CKStringTextFeeder source(stored);
    CKScrambleTextFeeder unscrambler(&source);
    unscrambler.begin(false);
    std::string text;
    char chunk[512];
    for (int n; (n = unscrambler.read(chunk, static_cast<int>(sizeof chunk))) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}

} // namespace apptest
