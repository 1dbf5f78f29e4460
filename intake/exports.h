// The six functions the library exports by name with C linkage: the reader
// entry, the two setters of the import settings and the three writers. The
// program opens the library by its file name, fetches a function by name,
// calls it and closes the library again; the pointer types below are what
// it casts the fetched addresses to.
//
// Ownership: intake_parse returns a new root compound that the caller owns.
// Its objects were built inside the library: the caller duplicates the tree
// and destroys the returned one while the library is still open.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CKCompound;
class CKObList;
class CKRootCompound;
class IKColorPalette;

// The six functions are the only symbols libIntake.so exports: the library
// is built with hidden visibility, so that its own classes (its CKFontInfo
// among them) never bind to the program's classes of the same names.
#define INTAKE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Reads the file at path with the reader chosen by the extension, compared
// exactly (case matters, dot included) with ".tap", ".plt", ".dxf", ".dst",
// ".hpg", ".ai" in this order. Null for any other extension, for a reader
// that is not available in this build, and when the reader fails.
INTAKE_EXPORT CKRootCompound* intake_parse(IKColorPalette* palette, const CString& path, CString extension);
// Stores the DXF settings: scale, keep arcs, drop text, merge open.
INTAKE_EXPORT void intake_setUnionDXF(double scale, BYTE keepArcs, BYTE dropText, BYTE mergeOpen);
// Stores the plotter settings: the CorelDraw 11 flag, then vertical mirror.
INTAKE_EXPORT void intake_setPltSetting(BYTE corelDraw11, BYTE verticalMirror);
// Writers of G-code, DXF and AI files. Each writes its file whole or not at
// all: beside the path, replacing an earlier file only once it is complete,
// so a failed write leaves that file exactly as it was. The G-code writer
// raises the platform's file exception (CFileException*) when it fails; the
// DXF and AI writers tell a failure in a message box naming the file and
// answer false (the AI writer also for an empty list, without a message).
INTAKE_EXPORT void intake_writeTapFile(CString path, CKCompound* root);
INTAKE_EXPORT bool intake_writeDxfFile(CString path, CKCompound* root);
INTAKE_EXPORT bool intake_saveAIFile(CString path, CKObList* elements, IKColorPalette* palette);

} // extern "C"

// The file name the program opens the library by.
inline constexpr const wchar_t* INTAKE_LIBRARY_NAME = L"Intake.dll";

using IntakeParseFunc = CKRootCompound* (*)(IKColorPalette*, const CString&, CString);
using IntakeSetUnionDxfFunc = void (*)(double, BYTE, BYTE, BYTE);
using IntakeSetPltSettingFunc = void (*)(BYTE, BYTE);
using IntakeWriteTapFileFunc = void (*)(CString, CKCompound*);
using IntakeWriteDxfFileFunc = bool (*)(CString, CKCompound*);
using IntakeSaveAIFileFunc = bool (*)(CString, CKObList*, IKColorPalette*);
