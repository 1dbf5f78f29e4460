// libFuzzer target: arbitrary bytes as the edit boxes' history file
// ("KEditSetting.ini"). Every history the file holds (a section per dialog,
// a key per edit box, up to 16 of each) is read as a dialog reads it when
// its edit boxes start, a value is typed and added, and the histories are
// written back as the dialog goes; read once more, the typed value is the
// newest entry and no history holds more than its limit. Any crash,
// overrun, endless loop or lost entry is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "orvex/controls/edit_history.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "shapecore/model/kelm_base.h"

namespace {

// The NUL-separated names of a listing, at most `most` of them.
std::vector<std::wstring> names(const std::vector<wchar_t>& buffer, size_t most)
{
    std::vector<std::wstring> out;
    for (size_t at = 0; at < buffer.size() && buffer[at] != 0 && out.size() < most;) {
        const std::wstring name(buffer.data() + at);
        out.push_back(name);
        at += name.size() + 1;
    }
    return out;
}

int number(const std::wstring& text)
{
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CString file = CKEditHistory::getFilePath();
    const std::string path = platform::mapPath(file.GetString());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::vector<wchar_t> list(1 << 16);
    GetPrivateProfileSectionNamesW(list.data(), static_cast<DWORD>(list.size()), file.GetString());
    const CString typed(L"12.5");
    for (const std::wstring& section : names(list, 16)) {
        const int owner = number(section);
        std::vector<wchar_t> keys(1 << 16);
        GetPrivateProfileStringW(section.c_str(), nullptr, L"", keys.data(), static_cast<DWORD>(keys.size()),
                                 file.GetString());
        std::vector<int> ids;
        {
            CKEditHistories histories(owner);
            for (const std::wstring& key : names(keys, 16)) {
                ids.push_back(number(key));
                histories.init(ids.back());
                if (CKEditHistory* h = histories.find(ids.back()))
                    if (h->entries().size() > static_cast<size_t>(CKEditHistory::MAX_ENTRIES))
                        std::abort();
                histories.add(ids.back(), typed);
            }
        }
        for (int id : ids) {
            CKEditHistory back(owner, id);
            back.read();
            if (back.entries().empty() || back.entries().front() != typed ||
                back.entries().size() > static_cast<size_t>(CKEditHistory::MAX_ENTRIES))
                std::abort();
        }
    }
    platform::clearShownMessageBoxes();
    return 0;
}
