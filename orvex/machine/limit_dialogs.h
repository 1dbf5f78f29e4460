// The speed-limit and correction dialogs of the motion pages, without
// windows:
// CKCirclelimitDlg ("Small circle speed limit", 363): the circle table.
// CKLimitSpDlg ("Speed Limit", 348): the device's corner-angle table.
// CKToolCalculateDlg (367): the length-correction and acceleration-extension
// calculators, and plain entry of a diameter and a speed.
// CKTwoAdjustDlg ("Bi-Directional Correcting", 429): a horizontal or
// vertical correction table, saved to the device folder.
#pragma once

#include "orvex/settings/motion_para.h"
#include "platform/dialog_model.h"

class CKDevice;
class CKObList;

inline constexpr UINT IDD_CIRCLE_LIMIT = 363;
inline constexpr UINT IDD_LIMIT_SPEED = 348;
inline constexpr UINT IDD_TOOL_CALCULATE = 367;
inline constexpr UINT IDD_TWO_ADJUST = 429;

class CKToolCalculateDlg : public platform::CDialogModel {
public:
    enum : int { ID_FIRST = 2055, ID_SECOND = 1905, ID_LABEL1 = 2136, ID_LABEL2 = 2137, ID_UNIT1 = 2138,
                 ID_UNIT2 = 2139 };
    enum Mode { LENGTH = 0, EXTENSION = 1, DIAMETER_SPEED = 2 };
    CKToolCalculateDlg(int mode, double first, double second, double third);

    // Modes 0 and 1: the result, truncated to thousandths.
    double compute() const;
    void doDataExchange(platform::CModelExchange& dx) override;

    double m_dFirst;
    double m_dSecond;
    int m_iMode;
    double m_dThird;

    // The acceleration-extension mode's last speed (mm/min) and
    // compensation (mm): kept in the program's registry key ("CalcLastSpeed",
    // "CalcLastCompensate"), so the next run starts from them too.
    static double lastValue(const wchar_t* name, double fallback);
    static void keepLastValue(const wchar_t* name, double value);
    static constexpr const wchar_t* LAST_SPEED = L"CalcLastSpeed";
    static constexpr const wchar_t* LAST_COMPENSATE = L"CalcLastCompensate";

protected:
    void onInitDialog() override;
    void onOK() override;
};

class CKCirclelimitDlg : public platform::CDialogModel {
public:
    enum : int { ID_LIST = 1033, ID_ADD = 1100, ID_DELETE = 1088, ID_RESET = 1101 };
    explicit CKCirclelimitDlg(CKObList* table);
    void fillList();

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onDoubleClick(int id, int index) override;

private:
    CKObList* m_pTable;
};

class CKLimitSpDlg : public platform::CDialogModel {
public:
    enum : int { ID_LIST = 1865, ID_ANGLE = 1197, ID_SPEED = 1842, ID_ADD = 1100, ID_DELETE = 1088,
                 ID_SAVE_AS = 1483, ID_READIN = 1281 };
    explicit CKLimitSpDlg(CKDevice* device);
    void fillList();
    void doDataExchange(platform::CModelExchange& dx) override;

    double m_dAngle = 0.0;
    double m_dSpeed = 0.0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;

private:
    CKDevice* m_pDevice;
};

class CKTwoAdjustDlg : public platform::CDialogModel {
public:
    enum : int { ID_LIST = 2354, ID_SPEED = 1354, ID_LENGTH = 2318, ID_ADD = 1849, ID_DELETE = 1088 };
    CKTwoAdjustDlg(CKDevice* device, bool horizontal, bool rd);
    void fillList();
    void doDataExchange(platform::CModelExchange& dx) override;
    CKAdjustList* table() const { return m_pTable; }

    double m_dSpeed = 1000.0;
    double m_dLength = 0.0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    void save() const;

    CKDevice* m_pDevice;
    bool m_bHorizontal;
    bool m_bRd;
    CKAdjustList* m_pTable = nullptr;
    CString m_sFolder;
};
