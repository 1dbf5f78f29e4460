// Job files written byte by byte for the tests: the header block, the
// commands with their sums worked out here, and the trailing file sum, so
// that what the simulator and the download see is independent of the job
// compilers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jobbytes {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends a command whose last byte is the sum of the others.
inline void command(Bytes& job, Bytes c)
{
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < c.size(); ++i)
        sum = static_cast<uint8_t>(sum + c[i]);
    c.back() = sum;
    job.insert(job.end(), c.begin(), c.end());
}

// Offsets of the commands of a job that `build` made.
struct Layout {
    size_t fileStart = 512, laserPara = 0, rowStart = 0, line = 0, rowEnd = 0, fileEnd = 0;
};

// A small whole job: header, KMCMD_FILE_START, KMCMD_LASER_PARA, one
// engraving row of one 200-pulse run (0x97 00 C8 80) closed by its row end,
// `filler` KMCMD_LASER_ENERGY commands (3 bytes each), `moves`
// KMCMD_CONSTANT moves (23 bytes each) and KMCMD_FILE_END; FileSize and the
// file sum are right.
inline Bytes build(const std::string& name, size_t filler = 0, Layout* layout = nullptr, size_t moves = 0)
{
    Bytes job;
    job.reserve(656 + 3 * filler + 23 * moves);
    job.resize(512, 0);
    for (size_t i = 0; i < name.size() && i < 19; ++i)
        job[i] = static_cast<uint8_t>(name[i]);
    Layout l;
    Bytes start(73, 0);
    start[0] = 0xA2;
    for (size_t i = 0; i < name.size() && i < 19; ++i)
        start[16 + i] = static_cast<uint8_t>(name[i]);
    start[71] = 1;
    command(job, start);
    l.laserPara = job.size();
    command(job, Bytes{0xA0, 0, 0x20, 0x4E, 0, 0, 0, 0, 0, 0, 0xA0, 0x41, 0});
    l.rowStart = job.size();
    Bytes row(39, 0);
    row[0] = 0x91;
    row[8] = 200;
    command(job, row);
    l.line = job.size();
    const Bytes line = {0x97, 0x00, 0xC8, 0x80};
    job.insert(job.end(), line.begin(), line.end());
    l.rowEnd = job.size();
    const uint16_t rowSum = 0x97 + 0x00 + 0xC8 + 0x80 + 0x9A + 0x00;
    job.insert(job.end(), {0x9A, 0x00, static_cast<uint8_t>(rowSum), static_cast<uint8_t>(rowSum >> 8)});
    for (size_t i = 0; i < filler; ++i) {
        const uint8_t power = static_cast<uint8_t>(i * 7);
        job.insert(job.end(), {0xA1, power, static_cast<uint8_t>(0xA1 + power)});
    }
    for (size_t i = 0; i < moves; ++i) {
        // 100 pulses along X at a constant speed value, power 0.
        uint8_t move[23] = {0x87, 0, 0x00, 0x10, 0, 0, 0x0C, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x42, 0x0F, 0, 0, 0, 0};
        move[8] = static_cast<uint8_t>(i);
        uint8_t sum = 0;
        for (int b = 0; b < 22; ++b)
            sum = static_cast<uint8_t>(sum + move[b]);
        move[22] = sum;
        job.insert(job.end(), move, move + 23);
    }
    l.fileEnd = job.size();
    command(job, Bytes{0xA3, 0, 0, 0, 0, 0, 0x0F, 0, 0});
    const uint32_t size = static_cast<uint32_t>(job.size() + 2);
    put32(job, 20, size);
    put32(job, l.fileStart + 4, size);
    // The size changed FILE_START: its sum again.
    uint8_t sum = 0;
    for (size_t i = 0; i < 72; ++i)
        sum = static_cast<uint8_t>(sum + job[l.fileStart + i]);
    job[l.fileStart + 72] = sum;
    uint32_t fileSum = 0;
    for (uint8_t b : job)
        fileSum += b;
    job.push_back(static_cast<uint8_t>(fileSum >> 8));
    job.push_back(static_cast<uint8_t>(fileSum));
    if (layout != nullptr)
        *layout = l;
    return job;
}

// A whole job of about `size` bytes (at least the small job's 656).
inline Bytes ofSize(const std::string& name, size_t size)
{
    const size_t base = 656;
    return build(name, size > base ? (size - base) / 3 : 0);
}

// The same made of moves, as most of a compiled job is.
inline Bytes ofMoves(const std::string& name, size_t size)
{
    const size_t base = 656;
    return build(name, 0, nullptr, size > base ? (size - base) / 23 : 0);
}

// Writes the last two bytes again from the sum of the others.
inline void resum(Bytes& job)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 2 < job.size(); ++i)
        sum += job[i];
    job[job.size() - 2] = static_cast<uint8_t>(sum >> 8);
    job[job.size() - 1] = static_cast<uint8_t>(sum);
}

} // namespace jobbytes
