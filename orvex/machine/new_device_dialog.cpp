// The name and machine type of a device that System Setting adds (see
// new_device_dialog.h).
#include "orvex/machine/new_device_dialog.h"

#include "orvex/settings/device.h"

namespace {

// Packs family and edition into separate decimal digits of one number: family 51 with edition 14
// gives 51000000 + 140000 = 51140000.
int typeCodeOf(int family, int edition)
{
    return family * 1000000 + edition * 10000;
}

} // namespace

const std::vector<CKNewDeviceDlg::MachineType>& CKNewDeviceDlg::machineTypes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<MachineType> types = [] {
        std::vector<MachineType> own{{CKDevice::modelNameOf(CKDevice::DEFAULT_ARM_TYPE_CODE), false,
                                      CKDevice::DEFAULT_ARM_TYPE_CODE}};
        std::vector<MachineType> rd;
        // The named families of the model table; the generic families 90
        // and 99 repeat names of others and are left to the first entry.
        for (int family = 51; family <= 71; ++family)
            for (int edition : {14, 22, 23}) {
                const int code = typeCodeOf(family, edition);
                const CString name = CKDevice::modelNameOf(code);
                // An empty name means that the family has no model under this edition, so the pair
                // is not offered.
                if (name.IsEmpty())
                    continue;
                const bool isRd = edition != 14;
                (isRd ? rd : own).push_back(MachineType{name, isRd, code});
            }
        // The RD types were gathered apart so that they can follow all the own ones.
        own.insert(own.end(), rd.begin(), rd.end());
        return own;
    }();
    return types;
}

CString CKNewDeviceDlg::labelOf(const MachineType& type)
{
    return type.name + (type.rd ? L" (RD controller)" : L" (ARM controller)");
}

CKNewDeviceDlg::CKNewDeviceDlg(const CString& prompt, int typeCode)
    : CKInputStringModel(IDD_NEW_DEVICE, CString(), prompt, false), m_Types(machineTypes())
{
    bool offered = false;
    for (const MachineType& type : m_Types)
        offered = offered || type.typeCode == typeCode;
    // This dialog's copy of the table is extended, not the shared one. The new entry goes in
    // before the list is filled, because a list index must equal the index in m_Types. A code of
    // zero or less adds nothing, and the list then starts at its first entry.
    if (!offered && typeCode > 0) {
        CString name = CKDevice::modelNameOf(typeCode);
        if (name.IsEmpty())
            name.Format(L"%d", typeCode);
        m_Types.insert(m_Types.begin(),
                       MachineType{name, CKDevice::isRdEdition(CKDevice::editionOf(typeCode)), typeCode});
    }
    for (const MachineType& type : m_Types)
        addItem(ID_TYPE, labelOf(type), static_cast<DWORD_PTR>(type.typeCode));
    if (!chooseTypeCode(typeCode))
        chooseTypeCode(m_Types.front().typeCode);
}

int CKNewDeviceDlg::getTypeCode() const
{
    return m_iType >= 0 && m_iType < static_cast<int>(m_Types.size()) ? m_Types[static_cast<size_t>(m_iType)].typeCode
                                                                       : m_Types.front().typeCode;
}

bool CKNewDeviceDlg::chooseTypeCode(int typeCode)
{
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].typeCode == typeCode) {
            m_iType = static_cast<int>(i);
            setSel(ID_TYPE, m_iType);
            return true;
        }
    // The earlier choice stays as it was when the code is not offered.
    return false;
}

void CKNewDeviceDlg::doDataExchange(platform::CModelExchange& dx)
{
    CKInputStringModel::doDataExchange(dx);
    dx.index(ID_TYPE, m_iType);
    // With nothing selected the first type counts as chosen.
    if (m_iType < 0)
        m_iType = 0;
}
