// Umbrella header of the platform layer: everything the system's code uses
// from the operating system and its application framework.
#pragma once

#include "platform/types.h"
#include "platform/debug_output.h"
#include "platform/global_memory.h"

// Each facility lives in its own header; the umbrella takes those present.
#if __has_include("platform/cstring.h")
#include "platform/cstring.h"
#endif
#if __has_include("platform/codepage.h")
#include "platform/codepage.h"
#endif
#if __has_include("platform/numbers.h")
#include "platform/numbers.h"
#endif
#if __has_include("platform/message_box.h")
#include "platform/message_box.h"
#endif
#if __has_include("platform/int_geometry.h")
#include "platform/int_geometry.h"
#endif
#if __has_include("platform/dc.h")
#include "platform/dc.h"
#endif
#if __has_include("platform/library_loader.h")
#include "platform/library_loader.h"
#endif
#if __has_include("platform/object.h")
#include "platform/object.h"
#endif
#if __has_include("platform/file.h")
#include "platform/file.h"
#endif
#if __has_include("platform/archive.h")
#include "platform/archive.h"
#endif
#if __has_include("platform/document.h")
#include "platform/document.h"
#endif
#if __has_include("platform/collections.h")
#include "platform/collections.h"
#endif
#if __has_include("platform/last_error.h")
#include "platform/last_error.h"
#endif
#if __has_include("platform/path_map.h")
#include "platform/path_map.h"
#endif
#if __has_include("platform/profile_ini.h")
#include "platform/profile_ini.h"
#endif
#if __has_include("platform/registry.h")
#include "platform/registry.h"
#endif
#if __has_include("platform/app_profile.h")
#include "platform/app_profile.h"
#endif
#if __has_include("platform/folders.h")
#include "platform/folders.h"
#endif
#if __has_include("platform/local_time.h")
#include "platform/local_time.h"
#endif
#if __has_include("platform/process.h")
#include "platform/process.h"
#endif
#if __has_include("platform/net_adapters.h")
#include "platform/net_adapters.h"
#endif
