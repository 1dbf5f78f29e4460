// Umbrella header of the platform layer: everything the system's code uses
// from the operating system and its application framework.
#pragma once

#include "platform/types.h"
#include "platform/debug_output.h"
#include "platform/global_memory.h"
