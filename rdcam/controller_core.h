// The inside of the virtual RD controller shared by the library's calls and
// its control functions: one process-wide state under one lock.
#pragma once

#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace rdcam::core {

// The job being written: into a file, or into the connected controller.
struct JobTarget {
    enum Kind { None, File, Controller } kind = None;
    // Into the controller: not decided until the first line, download or
    // streamed block.
    enum Mode { Undecided, Lines, Download, Stream } mode = Undecided;
    std::FILE* file = nullptr;
    std::string path;         // the file's name on this system
    std::string pending;      // lines not yet written to the file
    uint32_t crc = 0;         // over every byte written so far
    long long lines = 0;      // call lines written
    bool writeError = false;
    int writeErrno = 0;       // why the file could not be written (errno)
    int document = -1;        // download: the document's position
};

// Staged counter values, applied by RD_UpdateParam.
struct PendingCounters {
    VirtualCounters values;
    bool set[7] = {};
};

struct Core {
    std::mutex mutex;
    bool loaded = false;
    VirtualState state;
    bool dirty = false;                  // streamed bytes not saved yet
    unsigned long long startTick = 0;   // when the started job began
    bool startActive = false;           // a job was started in this process
    bool vendorUploaded = false;
    bool userUploaded = false;
    std::map<int, double> vendorCopy;
    std::map<int, double> userCopy;
    std::map<int, double> replies;       // setParameterReply's answers
    PendingCounters pending;
    std::vector<int> counts;             // calls per slot
    std::vector<std::vector<std::pair<int, int>>> plans; // (first, count) per slot
    std::vector<uint32_t> delays;        // ms per slot
    int failOpens = 0;
    std::function<void(const std::string&)> log;
    std::atomic<bool> logging{false};
    std::atomic<int> logDecimals{-1};    // -1: shortest form
    JobTarget job;
};

Core& core();
// The slot of a library function by name, -1 for an unknown name.
int slotOf(const std::string& name);
// Loads the state file when not loaded yet (lock held).
void ensureLoaded(Core& k);
// Writes the state file (lock held); false when it could not be written.
bool save(Core& k);
// Whether a started job is still running (lock held).
bool isRunning(Core& k);
// Ends the job being written into a file or the controller, unfinished
// (lock held).
void abandonJob(Core& k);

} // namespace rdcam::core
