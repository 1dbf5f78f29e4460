/*
 * Keeps one process-wide output flag, off at start and atomic across threads.
 */
#include "orvex/app/output_switch.h"

#include <atomic>

namespace {
std::atomic<bool> g_outputToFile{false};
}

bool isOutputToFile() { return g_outputToFile.load(); }

void setOutputToFile(bool on) { g_outputToFile.store(on); }
