// The text formats of the RD library: job files (built by the job-writing
// calls and downloaded into the controller) and controller update files.
//
// Job file: "\n" line ends, no other white space than one space between
// fields.
//   RDJOB 1
//   NAME ARG ...        one line per job-writing call, in the order made:
//                       the call's name without "RD_", then its arguments
//                       (integers in decimal, doubles as the shortest text
//                       that reads back to the same value)
//   END N CRC           N the number of call lines, CRC the CRC-32 (zlib's)
//                       of every byte before this line, 8 lower-case hex
//                       digits
// Nothing may follow the END line.
//
// Update file:
//   RDUPD 1
//   version TEXT        the board version the update installs
//   ...                 any lines
//   END CRC             CRC as above
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rdcam {

inline constexpr std::string_view JOB_FILE_HEADER = "RDJOB 1\n";
inline constexpr std::string_view UPDATE_FILE_HEADER = "RDUPD 1\n";

// CRC-32 as zlib computes it, continued from `crc` (0 to start).
uint32_t crc32Of(const void* bytes, size_t length, uint32_t crc = 0);

// The shortest decimal text that reads back to the value.
void appendDouble(std::string& out, double value);
void appendInt(std::string& out, long long value);

// One job-writing call: its name without "RD_" and the kinds of its
// arguments, 'i' integer and 'd' double.
struct JobCall {
    const char* name;
    const char* args;
};
// Every job-writing call the format knows; null for an unknown name.
const JobCall* findJobCall(std::string_view name);

// The END line for n call lines and the CRC of the bytes before it.
std::string jobEndLine(long long lines, uint32_t crc);

// Checks a whole job file; on success fills `lines` (when given) with its
// call lines without their line ends, else says what is wrong.
bool checkJobFile(std::string_view bytes, std::vector<std::string>* lines, std::string* error);
// Whether the bytes end with a complete job file's END line; cheap unless
// the last line is an END line, which is then checked in full.
bool endsWithValidJobEnd(std::string_view bytes);
// Checks an update file; on success gives its version text.
bool checkUpdateFile(std::string_view bytes, std::string* version, std::string* error);

} // namespace rdcam
