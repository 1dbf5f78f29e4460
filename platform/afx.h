// Umbrella header of the platform layer: everything the system's code uses
// from the operating system and its application framework.
#pragma once

#include "platform/debug_output.h"
#include "platform/global_memory.h"
#include "platform/types.h"

// Each facility lives in its own header.
#include "platform/app_profile.h"
#include "platform/archive.h"
#include "platform/codepage.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/dc.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "platform/int_geometry.h"
#include "platform/last_error.h"
#include "platform/library_loader.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "platform/net_adapters.h"
#include "platform/numbers.h"
#include "platform/object.h"
#include "platform/path_map.h"
#include "platform/process.h"
#include "platform/profile_ini.h"
#include "platform/registry.h"
