/*
 * Gathers the face names, single-line font files and colours that dialogs offer, and can put one
 * extra font file into the font table. Both face lists come from one enumeration, which hands a
 * FaceList to its callback through the LPARAM. The single-line list loads each file into CKFontMgr
 * on the way, so a listed file is already known there by its full path. CKAddedFontFile compares
 * the table before and after adding a file to find the face it brought.
 */
#include "orvex/document/font_dialog_support.h"

#include "orvex/document/font_mgr.h"
#include "orvex/document/palettes.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/font.h"
#include "platform/library_loader.h"
#include "platform/path_map.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <set>

namespace font_dialogs {

namespace {

struct FaceList {
    std::vector<CString> names;
    bool trueTypeOnly = false;
};

// The system calls this once per font it finds. Returning 1 keeps the enumeration going and 0
// would end it, so a face that is filtered out returns 1 as well.
int collectFace(const LOGFONTW* logFont, const void*, DWORD fontType, LPARAM lParam)
{
    auto* list = reinterpret_cast<FaceList*>(lParam);
    if (list->trueTypeOnly && (fontType & TRUETYPE_FONTTYPE) == 0)
        return 1;
    list->names.emplace_back(logFont->lfFaceName);
    return 1;
}

// The empty face name in the zeroed LOGFONTW asks for every family. With DEFAULT_CHARSET a family
// can come once for each character set it supports, so the result may hold repeated names.
std::vector<CString> enumerate(BYTE charSet, bool trueTypeOnly)
{
    FaceList list;
    list.trueTypeOnly = trueTypeOnly;
    LOGFONTW logFont{};
    logFont.lfCharSet = charSet;
    EnumFontFamiliesExW(nullptr, &logFont, collectFace, reinterpret_cast<LPARAM>(&list), 0);
    return list.names;
}

std::wstring upper(const CString& text)
{
    std::wstring out(text.GetString());
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

// The files of a folder matching "*.shx", in listing order.
std::vector<std::wstring> shxNames(const std::string& folder)
{
    std::vector<std::wstring> names;
    const std::wstring pattern = platform::fromUtf8(folder) + L"/*.shx";
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

} // namespace

std::vector<CString> sortedFaceNames()
{
    std::vector<CString> names = enumerate(DEFAULT_CHARSET, false);
    std::stable_sort(names.begin(), names.end(),
                     [](const CString& a, const CString& b) { return upper(a) < upper(b); });
    // Compares names exactly, unlike the sort before it: two names that differ only in letter case
    // both stay.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<CString> trueTypeFaceNames()
{
    return enumerate(ANSI_CHARSET, true);
}

std::vector<CString> shxFontFiles(const wchar_t* subFolder, double mergeTolerance)
{
    const std::string sub = "Font/" + platform::toUtf8(subFolder);
    std::string home = platform::programFolder();
    std::string beside = platform::executableFolder();
    if (!beside.empty() && beside.back() != '/')
        beside += '/';
    std::vector<CString> paths;
    std::set<std::wstring> seen;
    for (const std::string& root : {home, beside}) {
        if (root.empty())
            continue;
        const std::string folder = root + sub;
        // The folder itself, not the platform's look-up beside the
        // executable: each root is listed on its own.
        std::error_code error;
        // The error_code overload does not throw, so a missing or unreadable folder just adds
        // nothing.
        if (!std::filesystem::is_directory(folder, error))
            continue;
        for (const std::wstring& name : shxNames(folder)) {
            // The name is taken before the load is tried, so a file in the first root hides its
            // namesake in the second even when it fails to load.
            if (!seen.insert(platform::upperName(name)).second)
                continue;
            const CString path((platform::fromUtf8(folder) + L"/" + name).c_str());
            if (CKFontMgr::get()->loadShxFont(path, mergeTolerance))
                paths.push_back(path);
        }
        if (home == beside)
            break;
    }
    return paths;
}

CString fileTitle(const CString& path)
{
    std::wstring name(path.GetString());
    const size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    // A dot at position 0 starts no extension: "a.b.shx" gives "a.b", while ".shx" stays whole.
    if (dot != std::wstring::npos && dot > 0)
        name = name.substr(0, dot);
    return CString(name.c_str());
}

bool isShxFile(const CString& path)
{
    const std::wstring name = upper(path);
    // The length test must come first: for a shorter name size() - 4 would wrap round and compare
    // would throw.
    return name.size() >= 4 && name.compare(name.size() - 4, 4, L".SHX") == 0;
}

void fillColourItems(platform::CDialogModel& model, int id, CKColorPalette* palette)
{
    model.resetItems(id);
    if (palette == nullptr)
        return;
    // This adds to the caller's palette itself, not to a copy; paletteIndex does the same, so
    // index 0 names a colour after either call.
    if (palette->getCount() == 0)
        palette->findOrAddColor(RGB(255, 255, 255));
    for (int i = 0; i < palette->getCount(); ++i) {
        CString text;
        text.Format(L"%d", i);
        model.addItem(id, text, palette->getColor(i));
    }
}

int paletteIndex(CKColorPalette* palette, int index)
{
    if (index < 0)
        index = 0;
    if (palette == nullptr)
        return 0;
    if (palette->getCount() == 0)
        palette->findOrAddColor(RGB(255, 255, 255));
    // With three colours, 2 stays 2, while 3 or more falls back to 0.
    return index < palette->getCount() ? index : 0;
}

CKAddedFontFile::~CKAddedFontFile()
{
    remove();
}

CString CKAddedFontFile::add(const CString& path)
{
    // Must precede the listing below: if the same file were still in the table, its face would
    // count as known and no new one would be found.
    remove();
    const std::vector<CString> before = sortedFaceNames();
    if (AddFontResourceW(path.GetString()) <= 0)
        return {};
    // Kept only after a successful add, so remove() takes back just what was really added. The
    // file stays added even when no new face turns up below.
    m_sPath = path;
    // The new face: the first family of the table's order not listed before.
    for (const CString& name : enumerate(DEFAULT_CHARSET, false))
        if (std::find(before.begin(), before.end(), name) == before.end())
            return name;
    return {};
}

void CKAddedFontFile::remove()
{
    if (m_sPath.IsEmpty())
        return;
    RemoveFontResourceW(m_sPath.GetString());
    // An empty path marks that nothing is added, which makes a second remove(), or the destructor
    // after it, do nothing.
    m_sPath.Empty();
}

} // namespace font_dialogs
