/*
 * Builds a machine's parameter records from its type code, owns them until the device is
 * destroyed, and answers geometry, laser and start-position questions from them. The type code is
 * stored first, because the model tests that choose the records read it; the motors made then feed
 * the work area, start point and pulse calculations. RD controllers take a separate path: their
 * start position comes from the motors and the model record instead of the control record. Getters
 * through motors allow for a missing axis, while laser and control getters rely on the records the
 * constructor makes.
 */
#include "orvex/settings/device.h"

#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/rd_others_setting.h"

// Gives run-time class information without creation by class or archive loading, so devices are
// made with new.
IMPLEMENT_DYNAMIC(CKDevice, CObject)

CKDevice::CKDevice()
    : m_sParaFilePath(defaultParameterFile()),
      m_pLaserPara(new CKLaserPara),
      m_pRDMotionPara(new CKRDMotionPara),
      m_pMotionPara(new CKMotionPara),
      m_pControlPara(new CKControlPara)
{
}

// The delegated constructor has finished before this body runs, so an exception thrown here still
// runs the destructor and frees the records.
CKDevice::CKDevice(int typeCode, const CString& name) : CKDevice()
{
    m_sName = name;
    // The motors must exist before the angle table is loaded: without its file, the fallback table
    // is chosen from motor X's origin.
    createParameterRecords(typeCode);
    loadAngleLimits((getFirmwareFolder() + getFolderName(typeCode) + L"\\LimitAngle.txt").GetString());
}

CKDevice* CKDevice::newDefaultArmDevice()
{
    auto* device = new CKDevice(DEFAULT_ARM_TYPE_CODE, L"ARM");
    // The first part of the address sits in the highest byte: 0x7F is 127 and the lowest byte 0x01
    // is the final 1.
    device->setIpAddress(0x7F000001u); // 127.0.0.1
    return device;
}

CKDevice::~CKDevice()
{
    for (CKMotorSetting*& motor : m_pMotors) {
        delete motor;
        motor = nullptr;
    }
    delete m_pAdvancedSetting;
    // The null test guards the member call; delete itself accepts null. The tables have to go
    // first, while the record still exists.
    if (m_pMotionPara != nullptr)
        m_pMotionPara->freeTables();
    delete m_pMotionPara;
    delete m_pLaserPara;
    delete m_pControlPara;
    delete m_pCutMaterialPara;
    delete m_pRDMotionPara;
    delete m_pCircleLimits;  // deletes its rows
}

CString CKDevice::defaultParameterFile()
{
    CString path;
    // The format puts no separator before the file name, so the module folder has to end with one.
    path.Format(L"%sSyspara.USP", getModuleFolder().GetString());
    return path;
}

void CKDevice::setMotor(Axis axis, CKMotorSetting* motor)
{
    // Storing the record the axis already has must not delete it. With a different one, pointers
    // taken earlier from getMotor for this axis become invalid.
    if (m_pMotors[axis] != motor)
        delete m_pMotors[axis];
    m_pMotors[axis] = motor;
}

void CKDevice::setAdvancedSetting(CKAdvancedSetting* setting)
{
    if (m_pAdvancedSetting != setting)
        delete m_pAdvancedSetting;
    m_pAdvancedSetting = setting;
}

CKRDOthersSetting* CKDevice::getRDOthersSetting() const
{
    // The cast gives null both for a missing model record and for one of another class, so callers
    // need no separate controller test.
    return dynamic_cast<CKRDOthersSetting*>(m_pAdvancedSetting);
}

CKCutMaterialPara* CKDevice::ensureCutMaterialPara()
{
    if (m_pCutMaterialPara == nullptr)
        m_pCutMaterialPara = new CKCutMaterialPara;
    return m_pCutMaterialPara;
}

namespace {

// The slot is a reference into the device, so the new record lands there directly. A record
// already present stays, whatever its class, and keeps its values.
template <class M>
void addMotor(CKMotorSetting*& slot)
{
    if (slot == nullptr)
        slot = new M;
}

template <class A>
void addAdvanced(CKAdvancedSetting*& slot)
{
    if (slot == nullptr)
        slot = new A;
}

} // namespace

void CKDevice::createParameterRecords(int typeCode)
{
    // Must come before the model tests below, which would otherwise judge the previous type code.
    m_iTypeCode = typeCode;
    CKMotorSetting*& x = m_pMotors[AXIS_X];
    CKMotorSetting*& y = m_pMotors[AXIS_Y];
    CKMotorSetting*& u = m_pMotors[AXIS_U];
    CKMotorSetting*& z = m_pMotors[AXIS_Z];
    if (isRdController()) {
        addMotor<CKRdMotorSetting>(x);
        addMotor<CKRdMotorSetting>(y);
        addMotor<CKRdMotorSetting>(z);
        addMotor<CKRdMotorSetting>(u);
        addAdvanced<CKRDOthersSetting>(m_pAdvancedSetting);
        // These two are zeroed on every call for an RD controller, even when the records already
        // existed.
        m_NetSetting.m_iSubnetMask = 0;
        m_NetSetting.m_iPort = 0;
        createCircleLimits();
        return;
    }
    addMotor<CKMotorSetting>(x);
    addMotor<CKMotorSetting>(y);
    addMotor<CKMotorSetting>(u);
    // Z is removed first, so a model whose branch adds none ends without it. The reference z sees
    // the cleared slot, so branches that add Z make a fresh record with default values; X, Y and U
    // keep theirs.
    setMotor(AXIS_Z, nullptr);
    // The first model test that holds decides.
    if (isUNrtaOx()) {
        addMotor<CKMotorSetting>(z);
        addAdvanced<CKUTORQSetting>(m_pAdvancedSetting);
    } else if (isRgd()) {
        addMotor<CKMotorSetting>(z);
        addAdvanced<CKRGXAdvancedSetting>(m_pAdvancedSetting);
    } else if (isQyOx()) {
        addMotor<CKMotorSetting>(z);
        addAdvanced<CKJOVAdvancedSetting>(m_pAdvancedSetting);
    } else if (isXabOx()) {
        // No Z motor is added here, so getPulsesPerMm answers 0 for Z on this model.
        addAdvanced<CKXABAdvancedSetting>(m_pAdvancedSetting);
    } else if (isFynOx()) {
        addAdvanced<CKFYNSetting>(m_pAdvancedSetting);
    } else if (isQizOx()) {
        addAdvanced<CKQIZSetting>(m_pAdvancedSetting);
    } else if (isGTorqOx()) {
        addMotor<CKMotorSetting>(u);
        addMotor<CKMotorSetting>(z);
        addAdvanced<CKTWYAdvancedSetting>(m_pAdvancedSetting);
        // Other models get this record on demand from ensureCutMaterialPara.
        if (m_pCutMaterialPara == nullptr)
            m_pCutMaterialPara = new CKCutMaterialPara;
    } else if (isGuTorqOx()) {
        addMotor<CKMotorSetting>(u);
        addMotor<CKMotorSetting>(z);
        addAdvanced<CKTWYAdvancedSetting>(m_pAdvancedSetting);
    } else if (isWTorqOx()) {
        // Three axes, no model record.
    } else if (isUTorqOx()) {
        addMotor<CKMotorSetting>(z);
        addAdvanced<CKUTORQSetting>(m_pAdvancedSetting);
    } else {
        // A code that matches no test gets four axes, and its model record pointer is left as it
        // was.
        addMotor<CKMotorSetting>(z);
        addMotor<CKMotorSetting>(u);
    }
}

// ---- Geometry ---------------------------------------------------------------

CKPoint CKDevice::getOriginPoint() const
{
    const CKMotorSetting* x = m_pMotors[AXIS_X];
    const CKMotorSetting* y = m_pMotors[AXIS_Y];
    return CKPoint(x != nullptr ? x->m_dOrig : 0.0, y != nullptr ? y->m_dOrig : 0.0);
}

CKPoint CKDevice::getWorkAreaSize() const
{
    const CKMotorSetting* x = m_pMotors[AXIS_X];
    const CKMotorSetting* y = m_pMotors[AXIS_Y];
    // A missing motor gives a zero range, not the 1200 x 1000 mm used when there is no device.
    return CKPoint(x != nullptr ? static_cast<double>(x->m_uiWorkArea) : 0.0,
                   y != nullptr ? static_cast<double>(y->m_uiWorkArea) : 0.0);
}

CKRect CKDevice::getWorkArea() const
{
    const CKPoint size = getWorkAreaSize();
    return CKRect(0.0, 0.0, size.x, size.y);
}

CKPoint CKDevice::getStartPoint() const
{
    const CKPoint size = getWorkAreaSize();
    switch (getStartPositionType()) {
    case 1:
        return CKPoint(size.x, 0.0);
    case 2:
        return CKPoint(0.0, size.y);
    case 3:
        return CKPoint(size.x, size.y);
    case 4:
        // On an RD controller this is the middle of the table: 1200 x 1000 mm gives (600, 500).
        return CKPoint(getLaserStartX(), getLaserStartY());
    default:
        return CKPoint(0.0, 0.0);
    }
}

double CKDevice::getPulsesPerMm(Axis axis) const
{
    const CKMotorSetting* motor = m_pMotors[axis];
    if (motor == nullptr)
        return 0.0;
    // Z still needs a motor for its pulse count, but its travel comes from the device. With 7200
    // pulses and the default 72 mm, the result is 100 pulses per mm.
    const double travel = axis == AXIS_Z ? m_dRealZRl : motor->m_dRl;
    if (travel == 0.0)
        return 0.0;
    return static_cast<double>(motor->m_uiRp) / travel;
}

double CKDevice::getXRl() const
{
    return m_pMotors[AXIS_X] != nullptr ? m_pMotors[AXIS_X]->m_dRl : 0.0;
}

double CKDevice::getYRl() const
{
    return m_pMotors[AXIS_Y] != nullptr ? m_pMotors[AXIS_Y]->m_dRl : 0.0;
}

double CKDevice::getXRp() const
{
    return m_pMotors[AXIS_X] != nullptr ? static_cast<double>(m_pMotors[AXIS_X]->m_uiRp) : 0.0;
}

double CKDevice::getYRp() const
{
    return m_pMotors[AXIS_Y] != nullptr ? static_cast<double>(m_pMotors[AXIS_Y]->m_uiRp) : 0.0;
}

// ---- Control switches -----------------------------------------------------

double CKDevice::getLaserStartX() const
{
    // The value set with setLaserStartX is not used on RD controllers. Dividing by 2.0 keeps the
    // half: a range of 901 gives 450.5.
    if (isRdController())
        return m_pMotors[AXIS_X] != nullptr ? m_pMotors[AXIS_X]->m_uiWorkArea / 2.0 : 0.0;
    return m_pControlPara->m_iLaserstartposx;
}

double CKDevice::getLaserStartY() const
{
    if (isRdController())
        return m_pMotors[AXIS_Y] != nullptr ? m_pMotors[AXIS_Y]->m_uiWorkArea / 2.0 : 0.0;
    return m_pControlPara->m_iLaserstartposy;
}

int CKDevice::getStartPositionType() const
{
    if (isRdController()) {
        const CKRDOthersSetting* others = getRDOthersSetting();
        // Without the RD record the type is 0, which getStartPoint turns into (0, 0).
        return others != nullptr ? others->m_iLaserStartPosType : 0;
    }
    return m_pControlPara->m_iLaserstartpostype;
}

// ---- Laser ----------------------------------------------------------------

const int* CKDevice::getCurrentEnergyTable() const
{
    return m_pLaserPara->currentEnergyTable();
}

std::vector<CKEnergyTable>& CKDevice::getEnergyTables()
{
    return m_pLaserPara->m_EnergyTables;
}

int* CKDevice::getCurrentEnergyTableIndex()
{
    // Points into the laser record, so a write takes effect at once without a range check, and the
    // pointer must not outlive that record.
    return &m_pLaserPara->m_iCurrentIndex;
}

float CKDevice::getSlopeEnergy(int i, float energy) const
{
    // The argument order is reversed here: the energy goes first, then the slope index.
    return m_pLaserPara->clampToSlope(energy, i);
}

// The setters from here to the delays store values as given; range limits are up to the caller.
float CKDevice::getEnergyLevelLow() const { return m_pLaserPara->m_fEnergyLevelLow; }
void CKDevice::setEnergyLevelLow(float value) { m_pLaserPara->m_fEnergyLevelLow = value; }
float CKDevice::getEnergyLevelHigh() const { return m_pLaserPara->m_fEnergyLevelHigh; }
void CKDevice::setEnergyLevelHigh(float value) { m_pLaserPara->m_fEnergyLevelHigh = value; }
int CKDevice::getLaserType() const { return m_pLaserPara->m_iLaserType; }
void CKDevice::setLaserType(int value) { m_pLaserPara->m_iLaserType = value; }
int CKDevice::getLaserControl() const { return m_pLaserPara->m_iLaserControl; }
void CKDevice::setLaserControl(int value) { m_pLaserPara->m_iLaserControl = value; }
int CKDevice::getLaserFrequency() const { return m_pLaserPara->m_iLaserFrequency; }
void CKDevice::setLaserFrequency(int value) { m_pLaserPara->m_iLaserFrequency = value; }
float CKDevice::getMaxEnergyRatio() const { return m_pLaserPara->m_fMaxEnergyRatio; }
void CKDevice::setMaxEnergyRatio(float value) { m_pLaserPara->m_fMaxEnergyRatio = value; }
float CKDevice::getPreEnergy() const { return m_pLaserPara->m_fPreEnergy; }
void CKDevice::setPreEnergy(float value) { m_pLaserPara->m_fPreEnergy = value; }
int CKDevice::getSlopeSteps() const { return m_pLaserPara->m_iSlopeSteps; }
void CKDevice::setSlopeSteps(int value) { m_pLaserPara->m_iSlopeSteps = value; }
int CKDevice::getLaserOnDelay() const { return m_pLaserPara->m_iLaserOnDelay; }
void CKDevice::setLaserOnDelay(int us) { m_pLaserPara->m_iLaserOnDelay = us; }
int CKDevice::getLaserOffDelay() const { return m_pLaserPara->m_iLaserOffDelay; }
void CKDevice::setLaserOffDelay(int us) { m_pLaserPara->m_iLaserOffDelay = us; }

void CKDevice::setSlope(float value, int i)
{
    // An index outside 0 to SLOPES - 1 is ignored without notice, which keeps the write inside the
    // array.
    if (i >= 0 && i < CKLaserPara::SLOPES)
        m_pLaserPara->m_fSlopes[i] = value;
}
