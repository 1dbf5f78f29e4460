// The laser page and the power-table dialog (see laser_page.h).
#include "orvex/machine/laser_page.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/machine/op_usp.h"
#include "orvex/res/string_ids.h"
#include "orvex/res/string_table.h"
#include "orvex/settings/arm_device_values.h"
#include "orvex/settings/device.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/laser_para.h"
#include "platform/folders.h"
#include "shapecore/model/exception.h"

#include <algorithm>
#include <cmath>

namespace {

// The step through an unsigned type gives negative values a defined result: -1 becomes 65535.
uint16_t low16(int v)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF);
}

} // namespace

// ------------------------------------------------------------ laser page

CKLaserParaDlg::CKLaserParaDlg(CKDevice* device, CKObList* devices)
    : platform::CDialogModel(IDD_LASER_PARA), m_pDevice(device), m_pDevices(devices)
{
}

void CKLaserParaDlg::onInitDialog()
{
    resetItems(ID_LASER_TYPE);
    // The order of the two items fixes the meaning of m_iLaserType: 0 is the glass tube, 1 the
    // radio tube.
    addItem(ID_LASER_TYPE, LoadString(IDS_GLASS_TUBE));
    addItem(ID_LASER_TYPE, LoadString(IDS_RADIO_TUBE));
    resetItems(ID_POWER_TABLE);
    // The values are loaded first, because enableControls and setRadios read them and updateData
    // shows them.
    loadFromDevice();
    enableControls();
    setRadios();
    updateData(false);
}

void CKLaserParaDlg::setDevice(CKDevice* device)
{
    if (device == m_pDevice)
        return;
    m_pDevice = device;
    // Edits made for the former device are not saved. With a null device the old values stay in
    // the fields, but enableControls switches all controls off.
    loadFromDevice();
    enableControls();
    setRadios();
    updateData(false);
}

void CKLaserParaDlg::doDataExchange(platform::CModelExchange& dx)
{
    dx.index(ID_LASER_TYPE, m_iLaserType);
    // Without laser parameters the range-checked fields are left out, so they are neither read nor
    // refused.
    if (m_pDevice != nullptr && m_pDevice->getLaserPara() != nullptr) {
        exchangeInRange(dx, ID_STEPS, m_iSlopeSteps, deviceRange::SLOPE_STEPS);
        exchangeInRange(dx, ID_FREQUENCY, m_iFrequency, deviceRange::LASER_FREQUENCY_EDIT);
        exchangeInRange(dx, ID_PRE_ENERGY, m_fPreEnergy, deviceRange::PRE_ENERGY);
        exchangeInRange(dx, ID_MAX_POWER, m_fMaxPower, deviceRange::MAX_POWER);
        exchangeInRange(dx, ID_MIN_POWER, m_fMinPower, deviceRange::MIN_POWER);
        exchangeInRange(dx, ID_ENERGY_LIMIT, m_fEnergyLimit, deviceRange::ENERGY_LIMIT);
        exchangeInRange(dx, ID_ON_DELAY, m_iOnDelay, deviceRange::LASER_DELAY);
        exchangeInRange(dx, ID_OFF_DELAY, m_iOffDelay, deviceRange::LASER_DELAY);
    }
    // The slope controls have consecutive ids after ID_STEPS, and slot 0 of the array is not used.
    // Their range is not tested here but in checkSlopes.
    for (int i = 1; i <= SLOPES; ++i)
        dx.text(ID_STEPS + i, m_fSlopes[i]);
    dx.index(ID_POWER_TABLE, m_iPowerTable);
}

// With `save` false the page is reloaded from the device. With `save` true the input is read and
// checked but not stored; the device gets it from saveToDevice, which writeParameters calls.
bool CKLaserParaDlg::updateValues(bool save)
{
    if (!save) {
        loadFromDevice();
        enableControls();
        setRadios();
        updateData(false);
        return true;
    }
    if (!updateData(true))
        return false;
    // Equal powers are accepted; they give a flat power curve.
    if (m_fMinPower > m_fMaxPower) {
        messageBox(IDS_MAX_POWER_BELOW_ORIGINAL, MB_OK);
        return false;
    }
    // Every ARM job carries the PWM period in a 16-bit field, whatever the
    // control mode.
    if (const CString refused = armFrequencyRefusal(m_iFrequency); !refused.IsEmpty()) {
        messageBox(refused, MB_OK);
        return false;
    }
    // Comes last because it needs the slopes that updateData has just read.
    return checkSlopes();
}

void CKLaserParaDlg::loadFromDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getLaserPara() == nullptr)
        return;
    const CKDevice& d = *m_pDevice;
    m_iFrequency = d.getLaserFrequency();
    m_fPreEnergy = d.getPreEnergy();
    m_iControlMode = d.getLaserControl();
    m_iOnDelay = d.getLaserOnDelay();
    m_iOffDelay = d.getLaserOffDelay();
    // A laser of type 1 is always driven in mode 1 here, so the control mode read from the device
    // a few lines above is overridden.
    if (d.getLaserType() == 1) {
        m_iLaserType = 1;
        m_iControlMode = 1;
    } else {
        m_iLaserType = 0;
    }
    m_fMinPower = d.getEnergyLevelLow();
    m_fMaxPower = d.getEnergyLevelHigh();
    m_iSlopeSteps = d.getSlopeSteps();
    m_fEnergyLimit = d.getMaxEnergyRatio();
    for (int i = 1; i <= SLOPES; ++i)
        m_fSlopes[i] = d.getSlopeEnergy(i, 100.0f);
    // Rebuilds the list and sets the selected table, so the caller's updateData(false) shows the
    // right one.
    fillPowerTables();
}

// Stores the values without checking them, so they have to be checked or clamped beforehand. The
// chosen power table is not among them, because onSelect writes it to the device directly.
void CKLaserParaDlg::saveToDevice()
{
    if (m_pDevice == nullptr || m_pDevice->getLaserPara() == nullptr)
        return;
    CKDevice& d = *m_pDevice;
    d.setLaserFrequency(m_iFrequency);
    d.setPreEnergy(m_fPreEnergy);
    d.setLaserControl(m_iControlMode);
    d.setLaserOnDelay(m_iOnDelay);
    d.setLaserOffDelay(m_iOffDelay);
    d.setLaserType(m_iLaserType == 1 ? 1 : 0);
    d.setEnergyLevelLow(m_fMinPower);
    d.setSlopeSteps(m_iSlopeSteps);
    d.setEnergyLevelHigh(m_fMaxPower);
    d.setMaxEnergyRatio(m_fEnergyLimit);
    for (int i = 1; i <= SLOPES; ++i)
        d.setSlope(m_fSlopes[i], i);
}

void CKLaserParaDlg::enableControls()
{
    if (m_pDevice == nullptr) {
        for (const platform::ModelControl* c : allControls())
            enable(c->id, false);
        return;
    }
    for (int id : {ID_PWM, ID_LASER_TYPE, ID_AUTO_CALC, ID_READIN, ID_OUTPUT, ID_ENERGY_LIMIT, ID_POWER_TABLE, ID_ADD,
                   ID_DELETE, ID_MODIFY, ID_RESET, ID_STEPS, ID_MAX_POWER, ID_MIN_POWER, ID_ON_DELAY, ID_OFF_DELAY})
        enable(id, true);
    // Mode 0 can be chosen only for laser type 0, in line with loadFromDevice and parseBlock,
    // which force mode 1 for the other type.
    enable(ID_DC, m_iLaserType == 0);
    enable(ID_FREQUENCY, m_iControlMode == 1);
    enable(ID_PRE_ENERGY, m_iControlMode == 1);
    // One slope fewer than the steps can be edited: with 6 steps, controls 1 to 5 are on.
    for (int i = 1; i <= SLOPES; ++i)
        enable(ID_STEPS + i, i < m_iSlopeSteps);
}

void CKLaserParaDlg::setRadios()
{
    setCheck(ID_DC, m_iControlMode == 0 ? 1 : 0);
    setCheck(ID_PWM, m_iControlMode == 1 ? 1 : 0);
}

void CKLaserParaDlg::setControlMode(int mode)
{
    // A click on the mode already set changes nothing, so the radios and the two edits are left
    // alone.
    if (mode == m_iControlMode)
        return;
    m_iControlMode = mode;
    setRadios();
    enable(ID_FREQUENCY, mode == 1);
    enable(ID_PRE_ENERGY, mode == 1);
}

bool CKLaserParaDlg::checkSlopes()
{
    for (int i = 1; i <= SLOPES; ++i) {
        // The condition is written as a negation so that a NaN is refused too, since its
        // comparisons are false. All slopes are tested, also those whose controls are off for the
        // current step count.
        if (!(m_fSlopes[i] >= deviceRange::SLOPE_VALUE.low && m_fSlopes[i] <= deviceRange::SLOPE_VALUE.high)) {
            CString text;
            text.Format(LoadString(IDS_VALUE_BETWEEN).GetString(), static_cast<int>(deviceRange::SLOPE_VALUE.low),
                        static_cast<int>(deviceRange::SLOPE_VALUE.high));
            messageBox(text, MB_OK);
            return false;
        }
    }
    return true;
}

void CKLaserParaDlg::clampValues()
{
    using namespace deviceRange;
    // Values from a controller or a file have not passed the range checks of the edit controls, so
    // both read paths call this before the values are shown or stored.
    holdInRange(m_iSlopeSteps, SLOPE_STEPS);
    holdInRange(m_iFrequency, LASER_FREQUENCY_EDIT);
    holdInRange(m_fPreEnergy, PRE_ENERGY);
    holdInRange(m_fMaxPower, MAX_POWER);
    holdInRange(m_fMinPower, MIN_POWER);
    holdInRange(m_fEnergyLimit, ENERGY_LIMIT);
    holdInRange(m_iOnDelay, LASER_DELAY);
    holdInRange(m_iOffDelay, LASER_DELAY);
}

// Lays out the laser values as the controller expects them. The off delay, the powers, the energy
// limit and the slopes are not part of the block; they stay with the device object.
std::array<BYTE, CKLaserParaDlg::BLOCK_SIZE> CKLaserParaDlg::buildBlock() const
{
    std::array<BYTE, BLOCK_SIZE> b{};
    armPutU16(b, 0, m_iLaserType != 0 ? 1 : 0);
    armPutU16(b, 2, low16(m_iControlMode));
    armPutU32(b, 4, static_cast<uint32_t>(m_iFrequency));
    armPutU16(b, 8, 0);
    // The pre-energy travels in tenths: 2.5 is sent as 25, and further decimals are cut off.
    const float pre = std::trunc(m_fPreEnergy * 10.0f);
    // The range is tested before the conversion, because converting a NaN or an oversized float to
    // int is undefined. Such a value is sent as 0.
    armPutU16(b, 10, low16(pre >= 0.0f && pre <= 65535.0f ? static_cast<int>(pre) : 0));
    armPutU16(b, 12, low16(std::clamp(m_iOnDelay, 0, MAX_SENT_ON_DELAY)));
    armPutU16(b, 14, FIXED_VALUE_1);
    armPutU16(b, 16, FIXED_VALUE_2);
    armPutU16(b, 18, 0);
    return b;
}

// The same layout is used for reading and writing, so the build stops if the block and the read
// command's size drift apart.
static_assert(CKLaserParaDlg::BLOCK_SIZE == armParameterBlockSize(ARM_LINK_READ_LASER));

std::array<BYTE, ARM_LINK_WRITE_LASER.length> CKLaserParaDlg::buildWritePacket() const
{
    std::array<BYTE, ARM_LINK_WRITE_LASER.length> p{};
    initArmLinkRequest(p, ARM_LINK_WRITE_LASER);
    const auto block = buildBlock();
    // The block follows the first 8 bytes of the packet, the same offset at which readFromFile
    // finds it again.
    std::copy(block.begin(), block.end(), p.begin() + 8);
    return p;
}

void CKLaserParaDlg::parseBlock(std::span<const BYTE> block)
{
    // A nonzero type word means type 1 and forces mode 1, so the mode word at byte 2 is then
    // ignored. For type 0, a nonzero mode word becomes 1.
    if (armU16(block, 0) != 0) {
        m_iLaserType = 1;
        m_iControlMode = 1;
    } else {
        m_iLaserType = 0;
        m_iControlMode = armU16(block, 2) != 0 ? 1 : 0;
    }
    // A number above the int range turns negative here; clampValues brings it back into range
    // afterwards.
    m_iFrequency = static_cast<int>(armU32(block, 4));
    // Undoes the tenths of buildBlock: 25 becomes 2.5.
    m_fPreEnergy = static_cast<float>(armU16(block, 10)) / 10.0f;
    m_iOnDelay = armU16(block, 12);
}

// Reads the block, then parses, clamps and saves it in that order, so the device object receives
// values within the ranges. The other fields keep what the page held and are saved with them.
void CKLaserParaDlg::readFromController(CKSocketIOJobExporter* link, CKArmCmdIO& io)
{
    std::array<BYTE, BLOCK_SIZE> block{};
    readControllerBlock(link, io, ARM_LINK_READ_LASER, replyGeneral, block);
    parseBlock(block);
    clampValues();
    saveToDevice();
    enableControls();
    setRadios();
    updateData(false);
}

void CKLaserParaDlg::readFromFile(CKOpUsp& file)
{
    std::array<BYTE, ARM_LINK_WRITE_LASER.length> record{};
    // Without a laser record in the file the page stays as it is.
    if (!file.findRecord(record, ARM_LINK_WRITE_LASER.group, ARM_LINK_WRITE_LASER.sub))
        return;
    // A file record has the layout of the write packet, so its block also starts at byte 8. Unlike
    // a read from the controller, the values stay on the page and are not saved to the device.
    parseBlock(std::span<const BYTE>(record.data() + 8, BLOCK_SIZE));
    clampValues();
    enableControls();
    setRadios();
    updateData(false);
}

// One of `link` and `file` is null, depending on the target; m_iToFile tells writeParameterPacket
// which one to use.
void CKLaserParaDlg::writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO& io)
{
    auto packet = buildWritePacket();
    writeParameterPacket(link, file, io, m_iToFile != 0, ARM_LINK_WRITE_LASER, replyGeneral, packet);
    // The device object is updated after the packet has been handed over, so an exception on the
    // way leaves it unchanged.
    saveToDevice();
}

void CKLaserParaDlg::fillPowerTables()
{
    resetItems(ID_POWER_TABLE);
    // Stays -1, no selection, when there is no device or no table.
    m_iPowerTable = -1;
    if (m_pDevice == nullptr || m_pDevice->getLaserPara() == nullptr)
        return;
    const auto& tables = m_pDevice->getEnergyTables();
    for (const CKEnergyTable& t : tables)
        addItem(ID_POWER_TABLE, t.name);
    int* index = m_pDevice->getCurrentEnergyTableIndex();
    // Returning here keeps the clamp below valid, since an empty list would give it an upper limit
    // of -1. An index left too high is corrected in the device itself: index 3 with two tables
    // becomes 1.
    if (tables.empty())
        return;
    *index = std::clamp(*index, 0, static_cast<int>(tables.size()) - 1);
    m_iPowerTable = *index;
    setSel(ID_POWER_TABLE, m_iPowerTable);
}

bool deleteEnergyTableFileOf(const CKDevice& device, const CString& name)
{
    // The device's files are in its own folder, which may differ from its
    // list position until the device is saved again. A table's name comes
    // from a file name in that folder: one that holds a separator (which
    // the platform layer reads as one) or is "." or ".." would reach
    // another file, so it deletes nothing. Dots inside a name ("v1..2")
    // are a plain name.
    if (device.getFolder() < 0 || name.IsEmpty() || name == L"." || name == L"..")
        return false;
    // Control characters and the colon are refused along with the separators, so what remains can
    // only name an entry directly in the EnergyTable folder.
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t c = name[i];
        if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F)
            return false;
    }
    const CString path = CKDevice::folderOf(device.getFolder()) + L"\\EnergyTable\\" + name + L".txt";
    return DeleteFileW(path.GetString()) != FALSE;
}

// Spreads the powers evenly over the steps. With 6 steps, minimum 3 and maximum 90, the increment
// is 87 / 4 = 21.75, and slopes 1 to 5 become 3, 24.75, 46.5, 68.25 and 90.
void CKLaserParaDlg::autoCalculate()
{
    if (!updateData(true))
        return;
    if (m_fMinPower > m_fMaxPower) {
        messageBox(IDS_MAX_POWER_BELOW_ORIGINAL, MB_OK);
        return;
    }
    const int steps = m_iSlopeSteps;
    m_fSlopes[1] = m_fMinPower;
    // With 2 steps or fewer the loop does not run, so the division by steps - 2 never meets a
    // zero.
    for (int i = 2; i <= steps - 2; ++i)
        m_fSlopes[i] = m_fMinPower + (m_fMaxPower - m_fMinPower) / static_cast<float>(steps - 2) * static_cast<float>(i - 1);
    // The last slope takes the maximum itself, free of rounding. With 2 steps this is slope 1, so
    // the maximum replaces the minimum stored there.
    if (steps - 1 >= 1 && steps - 1 <= SLOPES)
        m_fSlopes[steps - 1] = m_fMaxPower;
    updateData(false);
}

void CKLaserParaDlg::onReset()
{
    if (messageBox(IDS_RECOVER_DEFAULT, MB_OKCANCEL) != IDOK)
        return;
    m_fPreEnergy = 1.0f;
    m_iSlopeSteps = 6;
    m_fMaxPower = 90.0f;
    m_iFrequency = 5000;
    m_iOnDelay = 0;
    m_fMinPower = 3.0f;
    m_iOffDelay = 0;
    m_iControlMode = 0;
    m_fEnergyLimit = 90.0f;
    m_iLaserType = 0;
    // The laser type follows the device, not the page: a device of type 1 keeps it, together with
    // mode 1.
    if (m_pDevice != nullptr && m_pDevice->getLaserType() == 1) {
        m_iLaserType = 1;
        m_iControlMode = 1;
    }
    enableControls();
    setRadios();
    // The defaults must reach the controls before autoCalculate, which begins by reading the
    // controls and would otherwise bring the old values back.
    updateData(false);
    autoCalculate();
}

void CKLaserParaDlg::onReadin()
{
    if (!confirmReadin(*this))
        return;
    // File mode comes first and works without a device; otherwise a missing device means that
    // nothing happens.
    if (m_iToFile != 0) {
        runFileProcedure(*this, ID_READIN, false, [this](CKOpUsp& file, CKArmCmdIO&) { readFromFile(file); });
    } else if (m_pDevice != nullptr) {
        runDeviceProcedure(*this, ID_READIN, *m_pDevice,
                           [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { readFromController(link, io); });
    }
}

void CKLaserParaDlg::onOutput()
{
    // Input that fails a check ends here, before a file is chosen or a password asked.
    if (!updateValues(true))
        return;
    if (m_iToFile != 0) {
        runFileProcedure(*this, ID_OUTPUT, true,
                         [this](CKOpUsp& file, CKArmCmdIO& io) { writeParameters(nullptr, &file, io); });
        return;
    }
    if (m_pDevice == nullptr)
        return;
    // Output is off from before the password question until the transfer has ended, so it cannot
    // be started twice.
    enable(ID_OUTPUT, false);
    if (askSettingsPassword(*this))
        runDeviceProcedure(*this, 0, *m_pDevice,
                           [this](CKSocketIOJobExporter* link, CKArmCmdIO& io) { writeParameters(link, nullptr, io); });
    enable(ID_OUTPUT, true);
}

bool CKLaserParaDlg::onClick(int id)
{
    switch (id) {
    case ID_DC:
        setControlMode(0);
        return true;
    case ID_PWM:
        setControlMode(1);
        return true;
    case ID_AUTO_CALC:
        autoCalculate();
        return true;
    case ID_RESET:
        onReset();
        return true;
    case ID_READIN:
        onReadin();
        return true;
    case ID_OUTPUT:
        onOutput();
        return true;
    case ID_ADD:
    case ID_MODIFY:
    case ID_DELETE:
        // The device pointer is dereferenced in the callback only, and editPowerTables returns
        // early for a null device. After a change, fillPowerTables also corrects the current
        // index, which a deletion may have left past the end.
        if (editPowerTables(*this, m_pDevice, id, [this](const CString& name) { deleteEnergyTableFileOf(*m_pDevice, name); })) {
            fillPowerTables();
            updateData(false);
        }
        return true;
    default:
        return false;
    }
}

void CKLaserParaDlg::onSelect(int id, int index)
{
    if (id == ID_LASER_TYPE) {
        // Brings the new type into m_iLaserType together with the other edits. If one of them is
        // refused, mode and radios stay as they are.
        if (!updateData(true))
            return;
        // Type 1 switches the page to mode 1. Going back to type 0 turns ID_DC on again but leaves
        // the mode until the operator changes it.
        if (index == 1)
            setControlMode(1);
        enable(ID_DC, index == 0 && m_pDevice != nullptr);
    } else if (id == ID_POWER_TABLE) {
        m_iPowerTable = index;
        // Takes effect on the device at once, without waiting for Output.
        if (m_pDevice != nullptr && m_pDevice->getLaserPara() != nullptr)
            *m_pDevice->getCurrentEnergyTableIndex() = index;
    }
}

void CKLaserParaDlg::onLeave(int id)
{
    switch (id) {
    case ID_STEPS:
        if (!updateData(true))
            return;
        // The new step count decides which slopes can be edited, by the same rule as in
        // enableControls.
        for (int i = 1; i <= SLOPES; ++i)
            enable(ID_STEPS + i, i < m_iSlopeSteps);
        break;
    case ID_FREQUENCY:
    case ID_PRE_ENERGY:
    case ID_ENERGY_LIMIT:
        updateData(true);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------- power table

bool editPowerTables(platform::CDialogModel& page, CKDevice* device, int button,
                     const std::function<void(const CString&)>& removeFile)
{
    // The result tells the caller whether the table list has to be filled again.
    if (device == nullptr || device->getLaserPara() == nullptr)
        return false;
    const int sel = page.getSel(CKLaserParaDlg::ID_POWER_TABLE);
    if (button == CKLaserParaDlg::ID_DELETE) {
        CKLaserPara& para = *device->getLaserPara();
        if (sel < 0 || sel >= static_cast<int>(para.m_EnergyTables.size()))
            return false;
        // The name is copied because removeTable destroys the entry it belongs to, and removeFile
        // still needs it.
        const CString name = para.m_EnergyTables[static_cast<size_t>(sel)].name;
        para.removeTable(sel);
        removeFile(name);
        return true;
    }
    // Modify without a selection gives an empty name, which makes the dialog add a table, just as
    // Add does.
    const CString name =
        button == CKLaserParaDlg::ID_MODIFY && sel >= 0 ? page.getItem(CKLaserParaDlg::ID_POWER_TABLE, sel) : CString();
    CKEnergyTableDlg dialog(device, name);
    return page.runModal(dialog) == IDOK;
}

// m_sName is what the operator edits, while m_sStartName keeps the name the dialog was opened
// with. An empty start name means that a table is being added.
CKEnergyTableDlg::CKEnergyTableDlg(CKDevice* device, const CString& name)
    : platform::CDialogModel(IDD_ENERGY_TABLE), m_sName(name), m_sStartName(name), m_pDevice(device)
{
    loadCurrentTable();
}

void CKEnergyTableDlg::loadCurrentTable()
{
    if (m_pDevice == nullptr)
        return;
    // Changing a table shows that table's values; adding starts from the current one.
    const int* values = m_pDevice->getCurrentEnergyTable();
    const CKLaserPara* para = m_pDevice->getLaserPara();
    if (para != nullptr && !m_sStartName.IsEmpty()) {
        // If the named table is not found, the values of the current one stay in place.
        const int named = para->findTable(m_sStartName);
        if (named >= 0)
            values = para->m_EnergyTables[static_cast<size_t>(named)].values;
    }
    // The fields are unsigned, so a negative stored value is shown as 0 instead of wrapping to a
    // huge number.
    for (int i = 0; i < POINTS; ++i)
        m_uValues[i] = static_cast<UINT>(std::max(values[i], 0));
}

void CKEnergyTableDlg::onInitDialog()
{
    updateData(false);
}

void CKEnergyTableDlg::doDataExchange(platform::CModelExchange& dx)
{
    for (int i = 0; i < POINTS; ++i)
        exchangeInRange(dx, ID_FIRST_VALUE + i, m_uValues[i], deviceRange::POWER_TABLE_VALUE);
    dx.text(ID_NAME, m_sName);
}

bool CKEnergyTableDlg::onClick(int id)
{
    if (id != ID_DEFAULT)
        return false;
    // The default is a straight line in steps of 5: point 0 gets 0, point 3 gets 15. Nothing is
    // stored until OK.
    for (int i = 0; i < POINTS; ++i)
        m_uValues[i] = static_cast<UINT>(5 * i);
    updateData(false);
    return true;
}

bool CKEnergyTableDlg::checkName()
{
    if (!updateData(true))
        return false;
    // A table's name also serves as its file name, as deleteEnergyTableFileOf shows, so separators
    // and other characters reserved in paths are refused.
    if (m_sName.FindOneOf(L"\"/:<>?\\|") >= 0) {
        messageBox(141, MB_OK);
        return false;
    }
    if (m_sName.GetLength() > MAX_NAME) {
        messageBox(IDS_NAME_TOO_LONG, MB_OK);
        return false;
    }
    return true;
}

bool CKEnergyTableDlg::checkAscending()
{
    for (int i = 1; i < POINTS; ++i) {
        // Equal neighbours pass, so 10, 10, 15 is accepted and 10, 9 is not.
        if (m_uValues[i] < m_uValues[i - 1]) {
            messageBox(IDS_FRONT_LESS_THAN_BACK, MB_OK);
            return false;
        }
    }
    return true;
}

bool CKEnergyTableDlg::nameExists(const CString& name) const
{
    return m_pDevice != nullptr && m_pDevice->getLaserPara() != nullptr &&
           m_pDevice->getLaserPara()->findTable(name) >= 0;
}

// True lets onOK close the dialog; false keeps it open for a correction.
bool CKEnergyTableDlg::storeTable()
{
    if (m_pDevice == nullptr || m_pDevice->getLaserPara() == nullptr)
        return false;
    CKLaserPara& para = *m_pDevice->getLaserPara();
    if (para.m_iCurrentIndex < 0)
        para.m_iCurrentIndex = 0;
    if (m_sName.IsEmpty()) {
        messageBox(IDS_INPUT_TABLE_NAME, MB_OK);
        return false;
    }
    const bool adding = m_sStartName.IsEmpty();
    const bool exists = nameExists(m_sName);
    CString text;
    // A name already in use is reported and nothing is stored, but the dialog still closes because
    // the result is true.
    if (adding && exists) {
        text.Format(LoadString(IDS_TABLE_EXISTED).GetString(), m_sName.GetString());
        messageBox(text, MB_OK);
        return true;
    }
    // Keeping the old name is no clash, so changing just the values passes; taking the name of
    // another table does not.
    if (!adding && exists && m_sName != m_sStartName) {
        text.Format(LoadString(IDS_MODIFY_TABLE).GetString(), m_sName.GetString());
        messageBox(text, MB_OK);
        return true;
    }
    // Changing acts on the table the dialog was opened with, whichever table is current;
    // if that table is gone meanwhile, the edit is kept as a new table.
    int index = adding ? -1 : para.findTable(m_sStartName);
    if (index < 0) {
        CKEnergyTable table;
        table.name = m_sName;
        index = para.insertTable(table);
    } else {
        index = para.renameTable(index, m_sName);
    }
    // The table just added or changed becomes the device's current one.
    para.m_iCurrentIndex = index;
    // Taken after the insertion, which may move the vector's elements and would leave an earlier
    // reference invalid.
    CKEnergyTable& table = para.m_EnergyTables[static_cast<size_t>(index)];
    for (int i = 0; i < POINTS; ++i)
        table.values[i] = static_cast<int>(m_uValues[i]);
    return true;
}

void CKEnergyTableDlg::onOK()
{
    // The order matters: checkName reads the controls into the members that the other two use, and
    // storeTable must not run on values that failed a check.
    if (checkName() && checkAscending() && storeTable())
        endDialog(IDOK);
}
