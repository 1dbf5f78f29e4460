// clampEnergy: the power limit of the layer records. With the map flag set
// and an RD controller as the device, the power first goes through the
// device's laser power table; the result is the smaller of that and the
// maximum (the power itself when the two do not compare).
#pragma once

class CKDevice;

// The device the three-argument form maps through: the program's current
// device. Whoever owns the current device installs the source; without one
// there is no device and nothing is mapped.
using CKEnergyDeviceSource = const CKDevice* (*)();
void setEnergyDeviceSource(CKEnergyDeviceSource source);

float clampEnergy(float energy, float maximum, int map);
float clampEnergy(float energy, float maximum, int map, const CKDevice* device);
