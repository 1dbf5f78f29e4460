// The "File Information" dialog without its window: shows, read-only, the
// 72-byte record an ARM controller sends for one stored file (name, index,
// size with its unit, runs, powers, speeds, start-up and process mode,
// repeat count, last run and creation time).
#pragma once

#include "orvex/armctl/arm_file_list.h"
#include "platform/dialog_model.h"

#include <string>
#include <utility>
#include <vector>

inline constexpr UINT IDD_FILE_INFORM = 102;

// The size text and its unit ("byte", "K" or "M") of a size in bytes.
std::pair<CString, CString> fileSizeText(int32_t bytes);
// "%d-%d-%d,%d:%d:%d" of the date at `offset` (u16 year, then month, day,
// hour, minute and second bytes).
CString fileDateText(const BYTE* record, int offset);

class CKFileInformModel : public platform::CDialogModel {
public:
    enum : int {
        ID_NAME = 1335,
        ID_INDEX = 1336,
        ID_SIZE = 1337,
        ID_RUNS = 1338,
        ID_CUT_SPEED = 1339,
        ID_CUT_POWER = 1340,
        ID_ENGRAVE_SPEED = 1341,
        ID_ENGRAVE_POWER = 1342,
        ID_SIZE_UNIT = 1345,
        ID_VISITED = 1346,
        ID_CREATED = 1347,
        ID_PROCESS = 1638,
        ID_STARTUP = 1639,
        ID_TIMES = 1640,
    };

    // The caller keeps the record alive while the dialog runs.
    explicit CKFileInformModel(const CKArmFileRecord* record);

    // The fields as the dialog shows them: (label, text), the unit as
    // "Size Unit" and the repeat edit's state as "Times Enabled".
    std::vector<std::pair<std::string, std::string>> fields() const;

    void doDataExchange(platform::CModelExchange& dx) override;

protected:
    void onInitDialog() override;

private:
    const CKArmFileRecord* m_pRecord;
    int m_iIndex = 0;
    int m_iRuns = 0;
    float m_fCutPower = 0.0f;
    float m_fEngravePower = 0.0f;
    int m_iCutSpeed = 0;
    int m_iEngraveSpeed = 0;
    int m_iTimes = 0;
};
