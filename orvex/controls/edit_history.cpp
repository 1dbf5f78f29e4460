// The value histories of the history edit boxes (see edit_history.h).
#include "orvex/controls/edit_history.h"

#include "orvex/settings/ini_values.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "platform/resources.h"

#include <algorithm>
#include <optional>
#include <string>

CString CKEditHistory::getFilePath()
{
    return CKSetting::getSettingFolder() + L"KEditSetting.ini";
}

namespace {

CString keyText(int value)
{
    CString text;
    text.Format(L"%d", value);
    return text;
}

// The whole value of the key: the buffer grows until the value fits.
CString readWholeValue(const CString& section, const CString& key, const CString& file)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD got = GetPrivateProfileStringW(section.GetString(), key.GetString(), L"", buffer.data(), size,
                                                   file.GetString());
        if (got + 1 < size)
            return CString(buffer.data(), static_cast<int>(got));
        buffer.resize(buffer.size() * 2);
    }
}

// The history file judged as every settings file is: a damaged one (a
// last line cut inside its value, lines that are no text) is told once a
// damage, with a copy of it kept beside it. `readable` gets the lines that
// read whole; `copy` the copy (empty when none could be kept). False when
// the file is whole (or missing, or a list of no entries).
bool judgeHistoryFile(const CString& file, std::string& readable, CString& copy)
{
    std::string bytes;
    if (!platform::readWholeFile(platform::mapPathForRead(file.GetString()), bytes) || holdsNoText(bytes))
        return false;
    const CString reason = textBytesDamage(bytes, &readable);
    if (reason.IsEmpty())
        return false;
    copy = keepDamagedCopy(file);
    const CString consequence =
        copy.IsEmpty() ? CString(L"The histories that read whole are used, but the file is not written while no copy "
                                 L"of it can be kept: changes to the histories are not stored until it is repaired "
                                 L"or removed.")
                       : CString(L"The histories that read whole are used, and every history is stored; the damaged "
                                 L"lines are left out when a history is next written.");
    tellDamage(damagedFileText(L"edit boxes' value histories", true, file, reason, consequence, copy), file);
    return true;
}

} // namespace

void CKEditHistory::read()
{
    m_Entries.clear();
    // A damaged file gives the histories of its whole lines: a cut value is
    // not taken in part.
    std::string readable;
    CString copy;
    std::optional<platform::IniOverlay> whole;
    if (judgeHistoryFile(getFilePath(), readable, copy))
        whole.emplace(getFilePath().GetString(), readable);
    const CString value = readWholeValue(keyText(m_iOwner), keyText(m_iControlId), getFilePath());
    int start = 0;
    for (int i = 0; i < value.GetLength(); ++i) {
        if (value[i] != L'+')
            continue;
        add(value.Mid(start, i - start));
        start = i + 1;
    }
}

void CKEditHistory::write() const
{
    CString value;
    for (auto it = m_Entries.rbegin(); it != m_Entries.rend(); ++it)
        value += *it + L"+";
    // The settings folder may not be there yet (a program folder that has
    // never been started): the histories must not be lost for that.
    SHCreateDirectoryExW(nullptr, CKSetting::getSettingFolder().GetString(), nullptr);
    // A damaged file loses its damaged lines (kept in its copy) before the
    // history is written into it; without a copy nothing is written over
    // it. A history that cannot be written is told at the end of the run.
    const CString file = getFilePath();
    std::string readable;
    CString copy;
    if (judgeHistoryFile(file, readable, copy) && (copy.IsEmpty() || !replaceSettingsFile(file, readable))) {
        noteSettingsWriteFailure(file);
        return;
    }
    writeIniText(file.GetString(), keyText(m_iOwner).GetString(), keyText(m_iControlId).GetString(), value.GetString());
}

bool CKEditHistory::add(const CString& text)
{
    // A line break cannot be written into the file, and a NUL would end the
    // value written there: one entry holding either would lose every later
    // write of the history.
    if (text.IsEmpty())
        return false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c == L'+' || c == L'\r' || c == L'\n' || c == 0)
            return false;
    }
    auto same = std::find(m_Entries.begin(), m_Entries.end(), text);
    if (same != m_Entries.end())
        m_Entries.erase(same);
    else if (static_cast<int>(m_Entries.size()) >= MAX_ENTRIES)
        m_Entries.pop_back();
    m_Entries.insert(m_Entries.begin(), text);
    return true;
}

CKEditHistories::~CKEditHistories()
{
    for (const auto& [id, history] : m_Histories)
        history.write();
}

void CKEditHistories::init(int controlId)
{
    auto [it, added] = m_Histories.try_emplace(controlId, m_iOwner, controlId);
    if (added)
        it->second.read();
}

CKEditHistory* CKEditHistories::find(int controlId)
{
    auto it = m_Histories.find(controlId);
    return it == m_Histories.end() ? nullptr : &it->second;
}

bool CKEditHistories::add(int controlId, const CString& text)
{
    CKEditHistory* history = find(controlId);
    return history != nullptr && history->add(text);
}

bool CKEditHistories::openList(int controlId)
{
    CKEditHistory* history = find(controlId);
    if (history == nullptr || history->entries().empty()) {
        closeList(controlId);
        return false;
    }
    // A model dialog has no edit rectangles: the list opens at the origin,
    // watching the dialog's rectangle.
    CKListWnd& list = m_Lists[controlId];
    list.setEntries(&history->entries());
    return list.open(RECT{0, 0, 0, 0}, m_rcParent);
}

void CKEditHistories::timer()
{
    for (auto& [id, list] : m_Lists)
        list.timer(m_rcParent);
}

void CKEditHistories::closeList(int controlId)
{
    auto it = m_Lists.find(controlId);
    if (it != m_Lists.end())
        it->second.hide();
}

CKListWnd* CKEditHistories::findList(int controlId)
{
    auto it = m_Lists.find(controlId);
    return it == m_Lists.end() ? nullptr : &it->second;
}

bool CKEditHistories::isListShown(int controlId) const
{
    auto it = m_Lists.find(controlId);
    return it != m_Lists.end() && it->second.isShown();
}

int CKEditHistories::visibleRows(int controlId) const
{
    auto it = m_Histories.find(controlId);
    const size_t count = it == m_Histories.end() ? 0 : it->second.entries().size();
    return count < 9 ? 5 : 8;
}

int CKEditHistories::hotRow(int controlId) const
{
    auto it = m_Lists.find(controlId);
    return it == m_Lists.end() ? -1 : it->second.getHotRow();
}

bool CKEditHistories::walk(int controlId, int vkey, CString& text)
{
    auto it = m_Lists.find(controlId);
    if (it == m_Lists.end() || !it->second.walk(vkey))
        return false;
    text = it->second.hotText();
    return true;
}

bool CKEditHistories::clickList(int controlId, int row, CString& text)
{
    auto it = m_Lists.find(controlId);
    if (it == m_Lists.end() || !it->second.isShown() || row < 0 || row >= it->second.getCount())
        return false;
    text = find(controlId)->entries()[static_cast<size_t>(row)];
    return it->second.takeRow(row);
}

bool historyListEvent(CKEditHistories& histories, platform::CDialogModel& page, int controlId, int vkey)
{
    if (histories.find(controlId) == nullptr)
        return false;
    if (vkey == VK_RETURN || vkey == VK_ESCAPE) {
        histories.closeList(controlId);
        return false;
    }
    CString text;
    if (!histories.walk(controlId, vkey, text))
        return false;
    page.typeText(controlId, text);
    return true;
}

bool historyListClick(CKEditHistories& histories, platform::CDialogModel& page, int controlId, int row)
{
    CString text;
    if (!histories.clickList(controlId, row, text))
        return false;
    page.typeText(controlId, text);
    return true;
}
