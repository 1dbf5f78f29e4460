// A checker of the jobs of the feeding and two-head machines, written from
// the job format: it walks the commands of a job file, follows the machine
// (head position on X and Y, the second head on U, the Z feed), rebuilds
// what the lasers cut in drawing coordinates, and checks it against the
// drawing's axis-parallel segments.
//
// The drawing is the machine position plus an offset in y that starts at
// a given value and that each Z feed, read from its pulses less "RePairH",
// lowers. The second head stands at the U distance to the right of the
// first; the distance starts at the last KMCMD_ADJUST_HEAD's value (or a
// given one) and follows the U moves.
#pragma once

#include "orvex/armctl/arm_job_commands.h"
#include "shapecore/model/point.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace torqcheck {

using Bytes = std::vector<uint8_t>;

struct Axes {
    double xPpm = 0, yPpm = 0, zPpm = 0, uPpm = 0;
    CKPoint start;            // the machine's start position
    double yOffset = 0.0;     // drawing y - machine y before the first feed
    double rePair = 0.0;      // "RePairH"
    double u = 0.0;           // the head distance before any ADJUST_HEAD
    CKRect workArea;          // where every cut must lie (machine coordinates)
};

struct Cut {
    CKPoint a, b; // drawing coordinates
};

struct Walk {
    std::vector<Cut> cuts;
    std::vector<double> feeds;      // mm of each Z move
    std::vector<double> uMoves;     // mm of each U move
    std::vector<uint16_t> axisDa;   // dA of the single-axis moves (axis bits other than X+Y)
    int adjustHeads = 0;
    bool outside = false;           // a cut left the work area
    std::string error;
};

inline uint32_t get32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline Walk walk(const Bytes& job, const Axes& axes)
{
    Walk w;
    double x = axes.start.x, y = axes.start.y, u = axes.u, offset = axes.yOffset;
    bool preview = false;
    size_t at = 512;
    while (at < job.size()) {
        const uint8_t op = job[at];
        const int fixed = armCommandLength(op);
        if (fixed <= 0 || at + static_cast<size_t>(fixed) > job.size()) {
            w.error = "unknown command at " + std::to_string(at);
            return w;
        }
        const size_t length = static_cast<size_t>(fixed) + static_cast<size_t>(armCommandTrailingLength(&job[at]));
        if (op == KMCMD_PREVIEW_START)
            preview = true;
        else if (op == KMCMD_PREVIEW_END)
            preview = false;
        else if (op == KMCMD_ADJUST_HEAD)
            ++w.adjustHeads, u = (job[at + 2] | (job[at + 3] << 8)) + static_cast<int32_t>(get32(job, at + 4)) / axes.uPpm;
        const bool motion = op == KMCMD_SHIFT_AD || op == KMCMD_SHIFT_A || op == KMCMD_SHIFT_D || op == KMCMD_CONSTANT;
        if (motion) {
            const uint32_t flags = get32(job, at + 4);
            const int32_t first = static_cast<int32_t>(get32(job, at + 8));
            const int32_t second = static_cast<int32_t>(get32(job, at + 12));
            const bool xOn = (flags & ARM_FLAG_X_UNUSED) == 0, yOn = (flags & ARM_FLAG_Y_UNUSED) == 0;
            const bool zOn = (flags & ARM_FLAG_Z_UNUSED) == 0, uOn = (flags & ARM_FLAG_U_UNUSED) == 0;
            const uint16_t dA = static_cast<uint16_t>(job[at + 2] | (job[at + 3] << 8));
            if (!(xOn && yOn) && (xOn || yOn || zOn || uOn))
                w.axisDa.push_back(dA);
            const double nx = xOn ? x + first / axes.xPpm : x;
            const double ny = yOn ? y + second / axes.yPpm : y;
            if (zOn && !xOn) {
                const double d = first / axes.zPpm;
                w.feeds.push_back(d);
                offset -= d - axes.rePair;
            }
            if (uOn && !yOn) {
                const double d = second / axes.uPpm;
                w.uMoves.push_back(d);
                u += d;
            }
            if (!preview && (xOn || yOn) && (nx != x || ny != y)) {
                const bool left = (flags & ARM_FLAG_LEFT_LASER) != 0;
                const bool right = (flags & ARM_FLAG_RIGHT_LASER) != 0;
                auto add = [&](double dx) {
                    const CKRect& r = axes.workArea;
                    for (double px : {x + dx, nx + dx}) {
                        if (px < r.left - 0.05 || px > r.right + 0.05)
                            w.outside = true;
                    }
                    for (double py : {y, ny}) {
                        if (py < r.top - 0.05 || py > r.bottom + 0.05)
                            w.outside = true;
                    }
                    w.cuts.push_back({CKPoint(x + dx, y + offset), CKPoint(nx + dx, ny + offset)});
                };
                if (left)
                    add(0.0);
                if (right)
                    add(u);
            }
            x = nx;
            y = ny;
        }
        at += length;
        if (armIsEndCommand(op))
            break;
    }
    return w;
}

// How many times the cuts cover the segment a-b (axis parallel): the
// covered length over the segment's length, to the nearest whole number
// when every part is covered that often.
inline double coverage(const std::vector<Cut>& cuts, const CKPoint& a, const CKPoint& b, double tol = 0.05)
{
    const bool horizontal = std::fabs(a.y - b.y) < 1e-9;
    const double lo = horizontal ? std::min(a.x, b.x) : std::min(a.y, b.y);
    const double hi = horizontal ? std::max(a.x, b.x) : std::max(a.y, b.y);
    const double line = horizontal ? a.y : a.x;
    double covered = 0.0;
    for (const Cut& c : cuts) {
        const bool ch = std::fabs(c.a.y - c.b.y) < tol;
        const bool cv = std::fabs(c.a.x - c.b.x) < tol;
        if (horizontal && ch && std::fabs(c.a.y - line) < tol) {
            const double s = std::max(lo, std::min(c.a.x, c.b.x)), e = std::min(hi, std::max(c.a.x, c.b.x));
            covered += std::max(0.0, e - s);
        } else if (!horizontal && cv && std::fabs(c.a.x - line) < tol) {
            const double s = std::max(lo, std::min(c.a.y, c.b.y)), e = std::min(hi, std::max(c.a.y, c.b.y));
            covered += std::max(0.0, e - s);
        }
    }
    return hi > lo ? covered / (hi - lo) : 0.0;
}

inline double totalLength(const std::vector<Cut>& cuts)
{
    double total = 0.0;
    for (const Cut& c : cuts)
        total += std::hypot(c.b.x - c.a.x, c.b.y - c.a.y);
    return total;
}

} // namespace torqcheck
