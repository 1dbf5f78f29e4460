// The runner factory of the job road: the job compiler a device's jobs are
// compiled by, chosen by the device's model tests in a fixed order (the
// first test that holds wins; a device no test takes, or no device, gets
// the base ARM compiler). The run dialog, the view's job commands and the
// tools all create their compilers here.
#pragma once

#include "platform/cstring.h"

#include <memory>
#include <vector>

class CKDevice;
class CKDoc;
class CKJobExporter;
class CKJobRunner;
class CKProgress;
class CKSetting;

// One row of the factory: the device test and the compiler it selects.
struct CKJobRunnerRow {
    const char* testName;                // the CKDevice test, "" for the last row
    bool (CKDevice::*test)() const;      // null for the last row (any device)
    const char* className;               // the compiler's class
    // Makes the compiler; null while that compiler is not part of the program.
    CKJobRunner* (*make)(CKDoc* doc, const CString& name, CKJobExporter* exporter, CKSetting* settings,
                         CKProgress* progress);
};

// The rows in the order they are tested.
const std::vector<CKJobRunnerRow>& jobRunnerRows();
// The row that takes the device (the last row for null).
const CKJobRunnerRow& jobRunnerRowFor(const CKDevice* device);

// A new compiler for the device (the caller owns it), given the device; the
// exporter is owned by the compiler. Null only when the row's compiler is
// not part of the program (jobRunnerRowFor names it).
std::unique_ptr<CKJobRunner> createJobRunner(CKDevice* device, CKDoc* doc, const CString& jobName,
                                             CKJobExporter* exporter, CKSetting* settings, CKProgress* progress);
