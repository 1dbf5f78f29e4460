// The RD controller library: the calls the program makes to reach an RD
// controller and to write RD job files. Every call answers a 16-bit status,
// 0 for success. Texts (addresses, paths, document names, the board
// version) are narrow text in the GBK code page; paths are mapped to this
// system's UTF-8 file names by the platform layer.
//
// This library drives no hardware: it talks to a virtual RD controller built
// into it (see virtual_controller.h), which answers at the network address
// "192.168.10.100" on any port and refuses every other address at once. The
// library holds one connection and one job being written at a time.
//
// Job files are text (see the README for the format): "RDJOB 1", then one
// line per job-writing call in the order made (the call's name without
// "RD_" and its arguments), then "END N CRC". RD_StrtWFile(path) writes
// such a file; RD_StrtWFile(NULL) on a connection writes the same lines
// straight into the controller (a direct job, run as soon as it is ended),
// or, after RD_StrtDownFile(name), takes the bytes of RD_WritePort as a
// stored document of that name. RD_WritePort without RD_StrtDownFile
// streams the bytes as a direct job.
#pragma once

#include <cstdint>

using RD_STATUS = uint16_t;

// Status codes.
inline constexpr RD_STATUS RD_OK = 0;
inline constexpr RD_STATUS RD_ERR_CONNECT = 1;      // no controller answered at the address
inline constexpr RD_STATUS RD_ERR_ARGUMENT = 2;     // a missing or unusable argument
inline constexpr RD_STATUS RD_ERR_NOT_OPEN = 3;     // no connection
inline constexpr RD_STATUS RD_ERR_NO_JOB = 4;       // no job is being written
inline constexpr RD_STATUS RD_ERR_BUSY = 5;         // a job is being written already, or the machine runs
inline constexpr RD_STATUS RD_ERR_FILE = 6;         // a file could not be opened, read or written
inline constexpr RD_STATUS RD_ERR_NOT_FOUND = 7;    // unknown parameter id, axis or document number
inline constexpr RD_STATUS RD_ERR_INVALID = 8;      // a damaged file or an incomplete document
inline constexpr RD_STATUS RD_ERR_FAILED = 9;       // a failure the controller was told to make
inline constexpr RD_STATUS RD_ERR_STATE = 10;       // the controller's state file is damaged
inline constexpr RD_STATUS RD_ERR_NOT_UPLOADED = 11; // the parameter block was not uploaded
inline constexpr RD_STATUS RD_ERR_NOT_RUNNING = 12;  // pause without a running job, resume without a paused one

// The machine status block of RD_GetMachineStauts: five 32-bit words, least
// significant byte first; word 0 non-zero while a job runs, word 1 while
// it is paused.
inline constexpr int RD_STATUS_BLOCK_SIZE = 20;
// Longest block RD_WritePort takes.
inline constexpr int RD_WRITE_PORT_MAX = 1024;
// Longest name RD_StrtDownFile takes, in bytes.
inline constexpr int RD_DOCUMENT_NAME_MAX = 8;
// Buffers of RD_GetDocumentName and RD_GetManiboardVer must hold this many
// bytes; longer texts are cut (at a whole character) to fit with their zero.
inline constexpr int RD_TEXT_BUFFER = 256;

extern "C" {

// ---- Link ----
// Opens the connection to the controller at the address ("A.B.C.D") over
// the link type (1 network, others the USB link; the virtual controller
// answers on either) and port. An open connection is closed first.
RD_STATUS RD_Open(int linkType, int port, const char* address);
// Closes the connection (a job being written to the controller ends with it).
RD_STATUS RD_Close();

// ---- Controller documents and machine ----
RD_STATUS RD_GetMachineStauts(unsigned char* status);
RD_STATUS RD_GetTotalDocNum(int* count);
// Name of document index (1-based).
RD_STATUS RD_GetDocumentName(int index, char* name);
// Run time of document index in milliseconds.
RD_STATUS RD_GetDocumentTime(int index, int* milliseconds);
// Deletes document index; 0 deletes every document.
RD_STATUS RD_DeleteDocument(int index);
// Starts document index; it must be complete and the machine idle.
RD_STATUS RD_StrtSelDocument(int index);
RD_STATUS RD_PauseProcess();
RD_STATUS RD_RestoreProcess();
RD_STATUS RD_StopProcess();
RD_STATUS RD_HomeXY();
RD_STATUS RD_HomeZ();
RD_STATUS RD_HomeU();
// Jog speed (mm/s), continuous jog keys, a relative move of axis 1..4 (a
// distance that is no finite number: RD_ERR_ARGUMENT).
RD_STATUS RD_SetEngVel(double speed);
RD_STATUS RD_KeyDown(int key);
RD_STATUS RD_KeyUp(int key);
RD_STATUS RD_AxisMove(short axis, double distance, double reserved, int mode);
// Position of axis 1..4 in mm.
RD_STATUS RD_GetAxisPos(int axis, double* position);
RD_STATUS RD_ExSetMinPower(double power1, double power2, int mode);
RD_STATUS RD_ExSetMaxPower(double power1, double power2, int mode);
// 0 when the file at the path is a complete, undamaged job file.
RD_STATUS RD_IsValidUFile(const char* path);

// ---- Job file and download ----
// A file path starts writing a job file there; NULL writes into the
// connected controller.
RD_STATUS RD_StrtWFile(const char* path);
RD_STATUS RD_wSetFileEnd();
// After RD_StrtWFile(NULL): the following RD_WritePort bytes become the
// stored document of this name (1 to 8 bytes).
RD_STATUS RD_StrtDownFile(const char* name);
// 1 to 1024 bytes of a job file for the controller.
RD_STATUS RD_WritePort(const void* bytes, int count);

// ---- Job-writing calls (one job line each) ----
RD_STATUS RD_wSetRefPointMode(int mode);
RD_STATUS RD_wSetAbsProcess();
RD_STATUS RD_wStrtProcess();
RD_STATUS RD_wSetFeedRepeat(int count, double distance);
RD_STATUS RD_wSetProcessTopLeft(double x, double y);
RD_STATUS RD_wSetProcessBottomRight(double x, double y);
RD_STATUS RD_wPListVel(int layer, double speed);
RD_STATUS RD_wPListMinP(int layer, int tube, double power);
RD_STATUS RD_wPListMaxP(int layer, int tube, double power);
RD_STATUS RD_wPListColor(int layer, int colour);
RD_STATUS RD_wPListMaxLayer(int layer);
RD_STATUS RD_wArrayStrt(int layer);
RD_STATUS RD_wArrayMinPoint(double x, double y);
RD_STATUS RD_wArrayMaxPoint(double x, double y);
RD_STATUS RD_wSetWorkMode(int mode);
RD_STATUS RD_wSetLayerNum(int layer);
RD_STATUS RD_wSetLayerDevice(int device);
RD_STATUS RD_wLaserOn(double value);
RD_STATUS RD_wLaserOff(double value);
RD_STATUS RD_wLaserOn2(double value);
RD_STATUS RD_wLaserOff2(double value);
RD_STATUS RD_wEnLaserTube(int tube1, int tube2);
RD_STATUS RD_wSetLayerBlower(int on);
RD_STATUS RD_ExwSetMinPower(double power1, double power2, int mode);
RD_STATUS RD_ExwSetMaxPower(double power1, double power2, int mode);
RD_STATUS RD_wArrayEnd();
RD_STATUS RD_wMoveTo(double x, double y);
RD_STATUS RD_wMoveTo_Short(double x, double y);
RD_STATUS RD_wLineTo(double x, double y);
RD_STATUS RD_ExwSetImdPower(double power1, double power2, int mode);
RD_STATUS RD_ExwSetEndPower(double power1, double power2, int mode);
RD_STATUS RD_wSetAxisVel(double speed);
RD_STATUS RD_wAxisMove(short axis, double distance, double reserved, int mode);
RD_STATUS RD_wSetForceEngVel(double speed);
RD_STATUS RD_wAddDelay(int microseconds);
RD_STATUS RD_wEnExIO(int io1, int io2, int io3, int io4);

// ---- Parameters ----
// Parameter ids below 4096 belong to the vendor block, the others to the
// user block. An upload copies a block from the controller into the
// library, where RD_GetMachinePara and RD_SetMachinePara work (a value that
// is no finite number is refused with RD_ERR_ARGUMENT); a download sends the
// library's copy back.
RD_STATUS RD_UploadVendorPara();
RD_STATUS RD_UploadUserPara();
RD_STATUS RD_GetMachinePara(int id, double* value);
RD_STATUS RD_SetMachinePara(int id, double value);
RD_STATUS RD_DownloadVendorPara();
RD_STATUS RD_DownloadUserPara();
// Applies the counter values set since the last update.
RD_STATUS RD_UpdateParam();

// ---- Counters and firmware ----
RD_STATUS RD_GetTotalOpenTime(int* seconds);
RD_STATUS RD_GetTotalWorkTime(int* seconds);
RD_STATUS RD_GetTotalLaserWorkTime(int* seconds);
RD_STATUS RD_GetTotalWorkNum(int* count);
// Travel of axis 1 (X) or 2 (Y) in mm.
RD_STATUS RD_GetTotalWorkLength(int axis, double* length);
RD_STATUS RD_GetPreWorkTime(int* milliseconds);
RD_STATUS RD_GetManiboardVer(char* version);
RD_STATUS RD_SetTotalOpenTime(int seconds);
RD_STATUS RD_SetTotalWorkTime(int seconds);
RD_STATUS RD_SetTotalLaserWorkTime(int seconds);
RD_STATUS RD_SetTotalWorkNum(int count);
RD_STATUS RD_SetPreWorkTime(int milliseconds);
RD_STATUS RD_ZeroTotalWorkLength();
// 0 when the file at the path is an undamaged update file.
RD_STATUS RD_IsValidUPDFile(const char* path);
// Updates the controller from the file: its version becomes the board's.
RD_STATUS RD_Upgrade(const char* path);

}
