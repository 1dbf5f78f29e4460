// A reader of the engraving rows in the body of an ARM job, written from the
// job format: it follows the head through the moves, and for every row start
// takes the runs of the row's line commands, so that tests compare the
// laser-on runs of each row with the spans of its source.
#pragma once

#include "armctl/memory_sink.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace rowcheck {

using armtest::Bytes;

struct Run {
    int64_t from; // pulses along the row's axis, in travel order
    int64_t to;
    bool on;
    int energy; // -1 without energy
};

struct Row {
    int axis;          // 0 X, 1 Y
    int64_t scan;      // the head's other coordinate (pulses)
    int64_t nearEnd;   // where the row starts (pulses along its axis)
    int64_t pulses;    // signed length of the row
    std::vector<Run> runs;
    uint32_t flags = 0; // the command flag word of the row start
    uint32_t sum = 0;  // the row sum stored in its end
    uint32_t computed = 0;
    // The laser-on runs as ascending intervals.
    std::vector<std::pair<int64_t, int64_t>> onRuns() const
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const Run& r : runs)
            if (r.on)
                out.emplace_back(std::min(r.from, r.to), std::max(r.from, r.to));
        if (pulses < 0)
            std::reverse(out.begin(), out.end());
        return out;
    }
};

// The end of a move with a laser on, and how many rows came before it.
struct LitMove {
    int64_t x, y;
    size_t rowsBefore;
};

struct Body {
    std::vector<Row> rows;
    // The flag words of the block starts (KMCMD_START_CUT, KMCMD_START_ENGRAVE)
    // with their opcodes.
    std::vector<std::pair<uint8_t, uint32_t>> blockStarts;
    std::vector<LitMove> lit;
    std::vector<uint8_t> opcodes;
    // The values of the KMCMD_LASER_ENERGY commands, in order.
    std::vector<uint8_t> laserEnergies;
    int64_t x = 0, y = 0; // the head at the end (pulses)
    std::string error;
};

inline uint32_t u32(const Bytes& b, size_t at) { return armtest::u32(b, at); }
inline int32_t s32(const Bytes& b, size_t at) { return static_cast<int32_t>(u32(b, at)); }
inline uint32_t u16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Reads the commands of a job body from `at`, the head starting at (x, y).
inline Body read(const Bytes& b, size_t at = 0, int64_t x = 0, int64_t y = 0)
{
    Body body;
    body.x = x;
    body.y = y;
    Row* row = nullptr;
    int64_t along = 0;
    auto addRun = [&](int64_t pulses, bool on, int energy) {
        if (row == nullptr) {
            body.error = "a line outside a row";
            return;
        }
        const int64_t dir = row->pulses < 0 ? -1 : 1;
        row->runs.push_back(Run{along, along + dir * pulses, on, energy});
        along += dir * pulses;
    };
    auto rowBytes = [&](size_t from, size_t n) {
        if (row != nullptr)
            for (size_t i = 0; i < n; ++i)
                row->computed += b[from + i];
    };
    while (at < b.size() && body.error.empty()) {
        const uint8_t op = b[at];
        body.opcodes.push_back(op);
        size_t n = 0;
        switch (op) {
        case 0x81: n = 43; break;
        case 0x83: n = 31; break;
        case 0x85: n = 35; break;
        case 0x87: n = 23; break;
        case 0x80: case 0x90: case 0xB3: n = 9; break;
        case 0xA1: n = 3; break;
        case 0xA6: n = 21; break;
        case 0x91: n = 39; break;
        case 0x9A: n = 4; break;
        default: break;
        }
        if (op == 0x81 || op == 0x83 || op == 0x85 || op == 0x87) {
            const uint32_t flags = u32(b, at + 4);
            if ((flags & 0x30000u) != 0x30000u) {
                body.x += s32(b, at + 8);
                body.y += s32(b, at + 12);
                if ((flags & 0xC00000u) != 0)
                    body.lit.push_back(LitMove{body.x, body.y, body.rows.size()});
            }
        } else if (op == 0x91) {
            body.rows.push_back(Row{});
            row = &body.rows.back();
            const int32_t px = s32(b, at + 8), py = s32(b, at + 12);
            row->axis = px != 0 ? 0 : 1;
            row->pulses = px != 0 ? px : py;
            row->nearEnd = row->axis == 0 ? body.x : body.y;
            row->scan = row->axis == 0 ? body.y : body.x;
            row->flags = u32(b, at + 4);
            along = row->nearEnd;
        } else if (op == 0xA1) {
            body.laserEnergies.push_back(b[at + 1]);
        } else if (op == 0x80 || op == 0x90) {
            body.blockStarts.emplace_back(op, u32(b, at + 4));
        } else if (op == 0x9A) {
            if (row == nullptr) {
                body.error = "a row end outside a row";
                break;
            }
            rowBytes(at, 2);
            row->sum = u16(b, at + 2);
            (row->axis == 0 ? body.x : body.y) = row->nearEnd + row->pulses;
            row = nullptr;
        } else if (op == 0x96 || op == 0x93) {
            const int count = b[at + 1] + 1;
            const bool energy = op == 0x93;
            n = 2 + static_cast<size_t>(count) * (energy ? 2 : 1);
            for (int i = 0; i < count; ++i) {
                const uint8_t c = b[at + 2 + static_cast<size_t>(i) * (energy ? 2 : 1) + (energy ? 1 : 0)];
                addRun(c & 0x7F, (c & 0x80) != 0, energy ? b[at + 2 + static_cast<size_t>(i) * 2] : -1);
            }
            rowBytes(at, n);
        } else if (op == 0x97 || op == 0x94) {
            n = 4;
            const uint32_t h = u16(b, at + 2);
            addRun(h & 0x7FFF, (h & 0x8000) != 0, op == 0x94 ? b[at + 1] : -1);
            rowBytes(at, n);
        } else if (op == 0x98 || op == 0x95) {
            const int count = b[at + 1] + 1;
            const bool energy = op == 0x95;
            const size_t head = energy ? 4 : 2;
            n = head + 2 + static_cast<size_t>(count - 1) * (energy ? 2 : 1);
            const uint32_t h = u16(b, at + head);
            int64_t previous = h & 0x7FFF;
            addRun(previous, (h & 0x8000) != 0, energy ? b[at + 2] : -1);
            for (int i = 1; i < count; ++i) {
                const size_t k = at + head + 2 + static_cast<size_t>(i - 1) * (energy ? 2 : 1);
                const uint8_t c = b[k + (energy ? 1 : 0)];
                const int64_t delta = (c & 0x3F) * ((c & 0x40) != 0 ? -1 : 1);
                previous += delta;
                addRun(previous, (c & 0x80) != 0, energy ? b[k] : -1);
            }
            rowBytes(at, n);
        } else if ((op & 0xF0) == 0x20 || (op & 0xF0) == 0x10) {
            const bool energy = (op & 0xF0) == 0x10;
            n = energy ? 5 : 4;
            const int64_t p = b[at + 1] | (b[at + 2] << 8) | (b[at + 3] << 16) | (int64_t{op & 7} << 24);
            addRun(p, (op & 8) != 0, energy ? b[at + 4] : -1);
            rowBytes(at, n);
        } else if (n == 0) {
            body.error = "unknown opcode " + std::to_string(op) + " at " + std::to_string(at);
            break;
        }
        at += n;
    }
    return body;
}

} // namespace rowcheck
