// The subcommands of shapetool. Each returns the process exit code: 0 on
// success, 1 when the work failed (message on standard error), 2 for a
// wrong command line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKRootCompound;

int runCat(int argc, char** argv);
// weld, diff and enclosed (boolean_commands.cpp).
int runWeld(int argc, char** argv);
int runDiff(int argc, char** argv);
int runEnclosed(int argc, char** argv);
int runDst(int argc, char** argv);
int runDxf(int argc, char** argv);
int runImport(int argc, char** argv);
// save-tap and save-dxf (export_commands.cpp).
int runSaveTap(int argc, char** argv);
int runSaveDxf(int argc, char** argv);
// The export of a save command into OUT through the import library, whole
// or not at all: `write` gets the library and the path of a new file beside
// OUT to write (its answer: empty, or why nothing could be written). Message
// boxes and exceptions are told on standard error as "shapetool COMMAND:
// ..."; OUT is replaced only when none came and something was written, and
// is otherwise left exactly as it was. 0, or 1 after the message.
namespace platform {
class ScopedLibrary;
}
class CString;
int runLibraryExport(const char* command, const char* outPath,
                     const std::function<std::string(platform::ScopedLibrary&, const CString&)>& write);
int runMeasure(int argc, char** argv);
int runRender(int argc, char** argv);
int runScramble(int argc, char** argv);
// spline and thin (fit_commands.cpp).
int runSpline(int argc, char** argv);
int runThin(int argc, char** argv);
int runUnscramble(int argc, char** argv);

// Shared by the subcommands: the text of a platform exception, for messages.
class CException;
std::string exceptionText(CException* e);

// Reads the drawing in the text form at path (UTF-8) with the library's
// reader; null after printing "shapetool COMMAND: PATH: message".
std::unique_ptr<CKRootCompound> readDrawing(const char* command, const char* path, bool scrambled);

// Whether a tree read from a file holds a drawing: an element with a size.
// An import that gives none is told as "no drawing imported", with
// kNothingWithASize when the file read but held nothing to place.
bool holdsDrawing(CKRootCompound& root);
inline constexpr const char* kNothingWithASize =
    "nothing in it has a size: the file is empty, or cut short before its drawing";

// Writes the drawing in the text form to the file, or to standard output
// without one. Returns 0, or 1 after printing "shapetool COMMAND: cannot
// create|write 'PATH': REASON" (or "cannot write standard output: REASON").
int writeDrawing(const char* command, const char* output, CKRootCompound& root);
// Keeps the kernel's memory manager for the length of a command.
struct KernelSession {
    KernelSession();
    ~KernelSession();
    KernelSession(const KernelSession&) = delete;
    KernelSession& operator=(const KernelSession&) = delete;
};

// Writes a root holding the elements (taken over) in the text form to the
// output file, or to standard output when it is null. 0, or 1 after a
// message when the file cannot be written.
class CKElement;
int writeElements(const char* command, const char* output, std::vector<CKElement*> elements);

// Reads the arguments "[--scrambled] FILE" of a command that takes one
// drawing. Returns 0, or 2 after printing what is wrong with the command line.
int parseDrawingArgs(const char* command, int argc, char** argv, bool& scrambled, const char*& path);
