/*
 * Decodes one stored-file record at fixed byte offsets into the texts of a dialog. The constructor
 * only keeps the record pointer; onInitDialog reads the numbers into members, which doDataExchange
 * ties to their controls, and writes the name, size, date and mode texts directly. The two free
 * functions format sizes and dates. The fields method reads the controls back, so it reports the
 * record only after initialisation has run.
 */
#include "orvex/machine/file_inform.h"

#include "orvex/armctl/arm_packet.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"

#include <cstring>

std::pair<CString, CString> fileSizeText(int32_t bytes)
{
    CString text;
    const int64_t s = bytes;
    // The comparison is strict, so exactly 1048576 bytes falls through to the next branch and
    // shows as 1024.00 K. 1600000 bytes gives 1 whole, 538 whole kilobytes left over, and 53800 >>
    // 10 = 52, hence "1.52" M.
    if (s > (1 << 20)) {
        // The hundredths come from the whole kilobytes, truncated.
        text.Format(L"%d.%02d", static_cast<int>(s >> 20), static_cast<int>(((s % (1 << 20)) >> 10) * 100 >> 10));
        return {text, CString(L"M")};
    }
    if (s > (1 << 10)) {
        text.Format(L"%d.%02d", static_cast<int>(s >> 10), static_cast<int>((s % 1024) * 100 >> 10));
        return {text, CString(L"K")};
    }
    text.Format(L"%d", bytes);
    return {text, CString(L"byte")};
}

// Reads seven bytes from the offset without a bounds check, so the caller must ensure they exist.
// The year is stored low byte first: E8 07 gives 232 + 1792 = 2024. Nothing is zero-padded, so
// five past nine starts "9:5".
CString fileDateText(const BYTE* record, int offset)
{
    CString text;
    text.Format(L"%d-%d-%d,%d:%d:%d", record[offset] | record[offset + 1] << 8, record[offset + 2],
                record[offset + 3], record[offset + 4], record[offset + 5], record[offset + 6]);
    return text;
}

CKFileInformModel::CKFileInformModel(const CKArmFileRecord* record)
    : CDialogModel(IDD_FILE_INFORM), m_pRecord(record)
{
}

void CKFileInformModel::doDataExchange(platform::CModelExchange& dx)
{
    dx.text(ID_INDEX, m_iIndex);
    dx.text(ID_RUNS, m_iRuns);
    dx.text(ID_CUT_POWER, m_fCutPower, 0.0f, 100.0f);
    dx.text(ID_ENGRAVE_POWER, m_fEngravePower, 0.0f, 100.0f);
    dx.text(ID_CUT_SPEED, m_iCutSpeed);
    dx.text(ID_ENGRAVE_SPEED, m_iEngraveSpeed);
    dx.text(ID_TIMES, m_iTimes);
}

void CKFileInformModel::onInitDialog()
{
    if (m_pRecord == nullptr)
        return;
    std::span<const BYTE> r(m_pRecord->bytes);
    // The word holds a float's bit pattern, so it is copied rather than converted: 0x42480000
    // becomes 50.0, while a cast would give 1112014848.
    auto f32 = [&](size_t at) {
        uint32_t bits = armU32(r, at);
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    m_iIndex = static_cast<int>(armU32(r, 20));
    m_iRuns = static_cast<int>(armU32(r, 28));
    m_fCutPower = f32(32);
    m_fEngravePower = f32(36);
    m_iCutSpeed = static_cast<int>(armU32(r, 40));
    m_iEngraveSpeed = static_cast<int>(armU32(r, 44));
    m_iTimes = static_cast<int>(armU32(r, 52));
    // Must follow the member assignments above, since it pushes their values to the controls.
    updateData(false);

    setText(ID_NAME, m_pRecord->getName().Left(20));
    auto [size, unit] = fileSizeText(m_pRecord->getSize());
    setText(ID_SIZE, size);
    setText(ID_SIZE_UNIT, unit);
    setText(ID_VISITED, fileDateText(m_pRecord->bytes, 56));
    setText(ID_CREATED, fileDateText(m_pRecord->bytes, 64));

    // One word packs two choices: bits 0-1 the start-up, bits 2-3 the process, masked without
    // shifting. Mode 6 gives 2 (series, repeat count enabled) and 4 (rotate).
    const uint32_t mode = armU32(r, 48);
    switch (mode & 3) {
    case 0: setText(ID_STARTUP, LoadString(IDS_START_AUTO)); enable(ID_TIMES, false); break;
    case 1: setText(ID_STARTUP, LoadString(IDS_START_MANUAL)); enable(ID_TIMES, false); break;
    case 2: setText(ID_STARTUP, LoadString(IDS_START_SERIES)); enable(ID_TIMES, true); break;
    default: setText(ID_STARTUP, CString()); break;
    }
    switch (mode & 12) {
    case 0: setText(ID_PROCESS, LoadString(IDS_PROCESS_PLANE)); break;
    case 4: setText(ID_PROCESS, LoadString(IDS_PROCESS_ROTATE)); break;
    case 8: setText(ID_PROCESS, LoadString(IDS_PROCESS_CAMERA)); break;
    default: setText(ID_PROCESS, CString()); break;
    }
}

std::vector<std::pair<std::string, std::string>> CKFileInformModel::fields() const
{
    auto t = [&](int id) { return getText(id).ToUtf8(); };
    return {
        {"File Name", t(ID_NAME)},
        {"File Index", t(ID_INDEX)},
        {"File Size", t(ID_SIZE)},
        {"Size Unit", t(ID_SIZE_UNIT)},
        {"Times of Running", t(ID_RUNS)},
        {"Cutting Power", t(ID_CUT_POWER)},
        {"Engraving Power", t(ID_ENGRAVE_POWER)},
        {"Cutting Speed", t(ID_CUT_SPEED)},
        {"Engraving Speed", t(ID_ENGRAVE_SPEED)},
        {"Startup Mode", t(ID_STARTUP)},
        {"Process Mode", t(ID_PROCESS)},
        {"Times", t(ID_TIMES)},
        {"Times Enabled", isEnabled(ID_TIMES) ? "1" : "0"},
        {"Last time visited", t(ID_VISITED)},
        {"Time Created", t(ID_CREATED)},
    };
}
