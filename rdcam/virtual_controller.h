// Control of the virtual RD controller inside the RD library, for tests and
// the developers' tools; the program itself never calls these. Delays are
// spent through the platform's Sleep, so a test that installs a virtual
// clock (platform/local_time.h) spends no real time.
//
// The controller keeps its state (status words, stored documents, the last
// direct job and what was started, parameter blocks, counters, board
// version, the run time of a started job, axis positions) in the program
// folder's "rdcam/controller.txt": loaded at the first call, saved after
// each change (the bytes of a download when its document completes or the
// connection closes). A damaged state file is left as it is and every call
// that reaches the controller fails with RD_ERR_STATE until it is reset.
// Planned failures, delays and the call log belong to the process only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rdcam {

// The address the virtual controller answers at (any port).
inline constexpr const char* VIRTUAL_ADDRESS = "192.168.10.100";

struct VirtualDocument {
    std::string name;   // GBK bytes
    std::string bytes;  // the job file as received
    bool complete = false;
    int ms = -1;        // its run time; -1: the controller's job run time
};

enum class DirectJob { None, Open, Complete };

// Counter values; lengths in mm, times in seconds except preWork (ms).
struct VirtualCounters {
    int open = 0;
    int work = 0;
    int laser = 0;
    int preWork = 0;
    int workNum = 0;
    double xLength = 0.0;
    double yLength = 0.0;
};

// What the controller holds and what it has seen since the last reset.
struct VirtualState {
    // The connection (this process only).
    bool open = false;      // a connection is open
    int opens = 0;          // RD_Open calls, whatever their result
    int closes = 0;         // RD_Close calls that closed a connection
    int linkType = 0;       // of the last open that succeeded
    int port = 0;
    std::string address;    // of the last RD_Open call
    // The controller (kept in the state file).
    uint32_t status[5] = {};            // as set; word 0 reads 1 while a started job runs
    std::vector<VirtualDocument> documents;
    DirectJob direct = DirectJob::None;
    std::string directBytes;
    int started = 0;                    // document number, -1 the direct job, 0 none
    VirtualCounters counters;
    std::string version = "RDV-6442 virtual 1.0";
    int jobMs = 0;                      // run time of a started job, ms
    double axis[4] = {};                // X, Y, Z, U positions, mm
    // What the jog and test-move calls left (this process only).
    std::vector<int> heldKeys;          // RD_KeyDown keys not released yet
    double minPower[2] = {};            // RD_ExSetMinPower
    double maxPower[2] = {};            // RD_ExSetMaxPower
    double engVel = 0.0;                // RD_SetEngVel, mm/s
    std::map<int, double> params;       // both blocks by id (vendor below 4096)
    // Derived.
    bool running = false;               // a started job has not used its run time yet
    bool damaged = false;               // the state file could not be read
    std::string damage;                 // what is wrong with it
};

// The parameter ids a new controller holds with their first values.
const std::map<int, double>& freshParameters();

// Back to the start: a fresh controller (its state file removed), closed,
// no failures or delays planned, counts zero, no call log.
void resetVirtualController();
// Forgets the state in memory; the next call loads the state file again.
void reloadVirtualController();
// Where the state is kept.
std::string controllerStatePath();

// The next `count` opens at the controller's address fail after their delay.
void failNextOpens(int count);
// Each open at the controller's address spends this many milliseconds
// before it answers (a refused address answers at once).
void setOpenDelay(uint32_t milliseconds);
// Calls number first to first + count - 1 of the named function ("RD_..."),
// counted from the last reset, fail with RD_ERR_FAILED (RD_ERR_CONNECT for
// RD_Open) and change nothing. False for a name the library does not have.
bool planFailure(const std::string& name, int first, int count = 1);
// Every call of the named function spends this many milliseconds first.
bool setCallDelay(const std::string& name, uint32_t milliseconds);
// How often the named function was called since the last reset.
int callCount(const std::string& name);
// Receives one line per call: rd NAME ARG... [-> STATUS], texts quoted,
// null for a null pointer, byte buffers by their count, no out-arguments;
// the status is shown when not 0. An empty function stops the log.
void setCallLog(std::function<void(const std::string&)> sink);

VirtualState virtualState();
// Changes the controller's state as a tool or test asks and saves it. False
// (nothing changed) while the state file is damaged, when saving fails, or
// when the changed state would not read back (a number that is nan or
// infinite, a nameless document): such a state is never written.
bool editVirtualController(const std::function<void(VirtualState&)>& change);

// Setters for tools and tests; each saves the state (false as
// editVirtualController). A stored document is complete and holds the
// minimal job file.
bool addVirtualDocument(const std::string& name, int milliseconds);
// 0 idle (a started job ends), 1 running, 2 paused.
bool setVirtualStatus(int status);
bool setVirtualParameter(int id, double value);
bool setVirtualAxes(double x, double y, double z);
// What RD_GetMachinePara answers for the parameter from now on, whatever
// the controller holds, for this process until a reset: a controller on the
// wire may answer anything, nan or inf included, which the kept state never
// holds.
void setParameterReply(int id, double value);
// The next call of the named function fails (see planFailure).
bool failNextCall(const std::string& name);
// The call log shows doubles with this many decimals ("%.Nf"); -1 (the
// default) the shortest text that reads back the same.
void setCallLogDecimals(int decimals);

// A minimal complete job file (no calls).
std::string emptyJobFile();

} // namespace rdcam
