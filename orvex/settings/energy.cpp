/*
 * Picks the device a power maps through, then limits the power: the three-argument form asks the
 * installed source on each call and passes its answer to the other form.
 */
#include "orvex/settings/energy.h"

#include "orvex/settings/device.h"
#include "orvex/settings/laser_para.h"

#include <atomic>

namespace {
std::atomic<CKEnergyDeviceSource> g_deviceSource{nullptr};
}

void setEnergyDeviceSource(CKEnergyDeviceSource source)
{
    g_deviceSource.store(source);
}

float clampEnergy(float energy, float maximum, int map)
{
    const CKEnergyDeviceSource source = g_deviceSource.load();
    return clampEnergy(energy, maximum, map, source != nullptr ? source() : nullptr);
}

float clampEnergy(float energy, float maximum, int map, const CKDevice* device)
{
    float value = energy;
    // An RD controller drives the laser through its power table.
    if (map != 0 && device != nullptr && device->isRdController() && device->getLaserPara() != nullptr)
        value = device->getLaserPara()->mapEnergy(value);
    // Compared after mapping: 80 mapped to 60 passes a maximum of 70.
    return maximum < value ? maximum : value;
}
