// The library frame: what the geometry library does when it is loaded.
//
// Archives create objects by the class name they read, so each of the
// library's eleven serialisable classes must be known under its name with
// schema 1 before the first archive is read. Each class registers itself
// with IMPLEMENT_SERIAL, whose registration object is constructed when the
// shared library is loaded and removed when it is unloaded; nothing else
// happens at load or unload. This header names the eleven classes so that
// the program and the tests can check that loading did its duty.
#pragma once

#include <string>
#include <vector>

// Archive names of the library's serialisable classes, each with schema 1.
inline constexpr const char* kShapecoreSerialClasses[] = {
    "CKElement", "CKSegment", "CKLineTo", "CKArcTo",  "CKCurveTo",   "CKPath",
    "CKMark",    "CKCompound", "CKRootCompound", "CKObList", "CKTransformer",
};
inline constexpr int kShapecoreSerialClassCount =
    static_cast<int>(sizeof kShapecoreSerialClasses / sizeof kShapecoreSerialClasses[0]);

// True when every one of them is registered with schema 1 and a creator of a
// default object; the names that are not go to `missing` when it is given.
bool shapecoreSerialClassesRegistered(std::vector<std::string>* missing = nullptr);
