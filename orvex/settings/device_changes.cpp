// A device's records as it would write them, and the release of the damaged
// files (and those of another version) whose records the operator changed.
#include "orvex/settings/device.h"

#include "orvex/settings/laser_para.h"
#include "platform/profile_ini.h"

#include <set>

namespace {

std::string joined(const std::vector<CString>& lines)
{
    std::string text;
    for (const CString& line : lines)
        text += line.ToUtf8();
    return text;
}

// What a record writes into its file, in memory. A record of another version
// writes nothing; it is written here as it would be once adopted (version
// 1, the values it holds), then left of its version again.
std::string iniImage(const CKDevice::RecordFile& record, const CString& file)
{
    std::vector<CKIniVersion> kept;
    for (CKIniVersion* version : record.versions) {
        kept.push_back(*version);
        version->adopt();
    }
    // Written into memory in place of the file: nothing reaches the disk.
    platform::IniOverlay scratch(file.GetString());
    record.ini.write(file.GetString());
    for (size_t i = 0; i < kept.size(); ++i)
        *record.versions[i] = kept[i];
    return scratch.bytes();
}

} // namespace

CKDevice::RecordImages CKDevice::recordImages() const
{
    RecordImages images;
    const CString folder = folderOf(m_iFolder) + L"\\";
    for (const RecordFile& record : recordFiles())
        images[record.name.GetString()] =
            record.isTable ? joined(record.table.write()) : iniImage(record, folder + record.name);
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
    const CString folder = folderOf(m_iFolder) + L"\\";
    std::set<std::wstring> changed;
    for (const auto& [name, image] : recordImages()) {
        const auto was = before.find(name);
        if (was == before.end() || was->second != image) {
            m_DamagedFiles.release(folder + name.c_str());
            changed.insert(name);
        }
    }
    for (const RecordFile& record : recordFiles()) {
        if (changed.count(record.name.GetString()) == 0)
            continue;
        for (CKIniVersion* version : record.versions)
            version->adopt();
    }
}
