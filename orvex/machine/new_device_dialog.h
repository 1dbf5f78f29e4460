// CKNewDeviceDlg: the question of the System Setting dialog's "Add": the
// new machine's name after the prompt "Enter ID:" and its machine type, one
// of the model names of the device records (the own ARM controllers first,
// then the RD controllers of the outside library). The name is the text
// dialog's line (CKInputStringModel); the type is a drop-down list whose
// choice gives the device type code.
#pragma once

#include "orvex/editing/input_dialogs.h"

#include <vector>

inline constexpr UINT IDD_NEW_DEVICE = 470;

class CKNewDeviceDlg : public CKInputStringModel {
public:
    enum : int { ID_TYPE = 1090 };

    // A machine type offered: its model name, whether the RD library drives
    // it, and its device type code (family × 1000000 + edition × 10000).
    struct MachineType {
        CString name;
        bool rd = false;
        int typeCode = 0;
    };
    // Every family of the model table under each controller edition that
    // names it, the generic own machine "OX" first.
    static const std::vector<MachineType>& machineTypes();
    // The list's text of a type: the model name and its controller family.
    static CString labelOf(const MachineType& type);

    // The list starts at the given type code; a code the table does not
    // offer (a machine configured by other means) leads the list, so that
    // the new machine can be of the same type.
    CKNewDeviceDlg(const CString& prompt, int typeCode);

    const std::vector<MachineType>& offeredTypes() const { return m_Types; }
    // The chosen type's code.
    int getTypeCode() const;
    // Chooses the type of the code (false when it is not offered).
    bool chooseTypeCode(int typeCode);

    void doDataExchange(platform::CModelExchange& dx) override;

private:
    std::vector<MachineType> m_Types;
    int m_iType = 0;
};
