// orvextool: the developers' window into the program's core. One subcommand per capability, each registered in its own file.
#include "orvex/settings/record_check.h"
#include "orvex/settings/settings_write.h"
#include "platform/registry.h"
#include "shapecore/model/kelm_base.h"
#include "tools/common/command_table.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    // The geometry kernel is set up once, as the program does at start-up:
    // documents, imports and jobs reach it through their elements.
    CKKelmBase::initialize();
    setToolUsageNote("Paths on the command line: relative paths start at the working folder, as for any\n"
                     "command-line program; a system name with a drive (\"C:\\job.tmp\") names a file of the\n"
                     "dump folder. The program's own files (settings, devices, logs) live in the program\n"
                     "folder: $ORVEX_HOME when set, else ~/.local/share/orvex; only there are names found\n"
                     "without regard to letter case. An output is written as named: a name that differs only\n"
                     "in case from a file there is another file, and a device, a FIFO, /dev/stdout or\n"
                     "/dev/fd/N is written into. An output that answers one of the program's save dialogs\n"
                     "(syslog --save and error -o, speedcurve -o, machine-settings --usp, --offline, job\n"
                     "offline -o) gets the dialog's extension when its name has none, as the dialog gives it.\n"
                     "An output that is standard output gets the output alone: the tool's own lines then go\n"
                     "to standard error.\n"
                     "Exit status: 0 when the command did what it was asked; 1 when it failed, the file and\n"
                     "the cause on standard error; 2 for a command line or script not understood, or a result\n"
                     "that stands on damaged input (a damaged settings file; a damaged job file for jobdump).");
    // A settings file found damaged is told on standard error (the program
    // shows a message box). A command whose result used that record (it took
    // the record's defaults in place of what the file held) says so and ends
    // with status 2; one that did not use it runs as usual.
    setDamageReporter([](const CString& text) { std::fprintf(stderr, "%s\n", text.ToUtf8().c_str()); });
    int status = runToolCommand("orvextool", argc, argv);
    // The registry store tells a damage it found also to a command that did
    // not start the settings (reg, profile): every line that reads is used
    // and every change stored. A command that used the registry values
    // told it when it read them.
    platform::RegistryDamage registry;
    const CString registryFile = systemPath(CString::FromUtf8(platform::registryFilePath().c_str()));
    const std::vector<CString> told = damagedFilesTold();
    if (platform::registryDamageFound(registry) && std::find(told.begin(), told.end(), registryFile) == told.end())
        tellRegistryDamage(registry, false);
    if (status == 0) {
        const std::vector<CString> used = damagedFilesUsed();
        for (const CString& file : used) {
            if (toldOnlyOfAnotherVersion(file))
                std::fprintf(stderr, "orvextool: the result used the file %s of another version (defaults in place "
                                     "of the values it does not read)\n",
                             file.ToUtf8().c_str());
            else
                std::fprintf(stderr, "orvextool: the result used the damaged file %s (defaults in place of what it "
                                     "could not read)\n",
                             file.ToUtf8().c_str());
        }
        if (!used.empty())
            status = 2;
    }
    // A settings file (or the registry store) that a command could not
    // write, and that the command did not report itself, fails the command:
    // a full disk or a read-only file is never a success.
    const std::vector<CString> failed = takeSettingsWriteFailures();
    if (!failed.empty()) {
        std::fprintf(stderr, "%s\n", settingsWriteFailureText(failed).ToUtf8().c_str());
        if (status == 0)
            status = 1;
    }
    CKKelmBase::cleanUp();
    return status;
}
