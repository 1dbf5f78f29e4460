// A device's records as it would write them, and the release of the damaged
// files whose records the operator changed.
#include "orvex/settings/device.h"

#include "orvex/settings/laser_para.h"
#include "platform/profile_ini.h"

namespace {

std::string joined(const std::vector<CString>& lines)
{
    std::string text;
    for (const CString& line : lines)
        text += line.ToUtf8();
    return text;
}

} // namespace

CKDevice::RecordImages CKDevice::recordImages() const
{
    RecordImages images;
    const CString folder = folderOf(m_iFolder) + L"\\";
    for (const RecordFile& record : recordFiles()) {
        if (record.isTable) {
            images[record.name.GetString()] = joined(record.table.write());
            continue;
        }
        // Written into memory in place of the file: nothing reaches the disk.
        const CString file = folder + record.name;
        platform::IniOverlay scratch(file.GetString());
        record.ini.write(file.GetString());
        images[record.name.GetString()] = scratch.bytes();
    }
    images[L"LimitAngle.txt"] = joined(angleLimitLines());
    const CString tables = folder + L"EnergyTable\\";
    for (const CKEnergyTable& table : m_pLaserPara->m_EnergyTables) {
        const CString file = CKLaserPara::energyTableFile(tables.GetString(), table.name);
        images[file.Mid(folder.GetLength()).GetString()] = joined(CKLaserPara::energyTableLines(table));
    }
    return images;
}

void CKDevice::releaseChangedFiles(const RecordImages& before)
{
    if (m_DamagedFiles.empty())
        return;
    const CString folder = folderOf(m_iFolder) + L"\\";
    for (const auto& [name, image] : recordImages()) {
        const auto was = before.find(name);
        if (was == before.end() || was->second != image)
            m_DamagedFiles.release(folder + name.c_str());
    }
}
