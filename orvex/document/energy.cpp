/*
 * Caps an energy value at a maximum, asking an installed, atomically held source for the device
 * when the caller names none.
 */
#include "orvex/document/energy.h"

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
    if (map != 0 && device != nullptr) {
        // Mapping through an RD controller's power table comes with the
        // device's laser parameters.
    }
    // Only the upper end is bounded: 120 with maximum 100 gives 100, while -5 stays -5.
    return maximum < value ? maximum : value;
}
