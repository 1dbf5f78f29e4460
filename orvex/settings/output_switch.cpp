/*
 * Keeps two independent flags, both off at start, in atomics so that threads can share them
 * without locking.
 */
#include "orvex/settings/output_switch.h"

#include <atomic>

namespace {
std::atomic<bool> g_outputToFile{false};
}

bool isOutputToFile() { return g_outputToFile.load(); }

void setOutputToFile(bool on) { g_outputToFile.store(on); }

namespace {
std::atomic<bool> g_trace{false};
}

bool isTraceOn() { return g_trace.load(); }

void setTraceOn(bool on) { g_trace.store(on); }
