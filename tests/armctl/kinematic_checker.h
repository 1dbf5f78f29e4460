// An independent check of the cut moves of an ARM job, written from the
// job format and the controller's ramp arithmetic, not from the compiler:
// it decodes one contour block (start of cut, light-off moves, laser energy,
// block parameters, moves) and checks that
//   - the cut moves end at the path's vertices within one pulse;
//   - no move is faster than the layer, the first cut move starts and the
//     last one ends at the low speed;
//   - every corner is passed at most at the angle table's speed;
//   - a ramped move's deceleration begins at P minus the pulses of
//     decelerating from its peak to its end speed, and both ramps fit its P
//     pulses;
//   - accelerations keep both axes within their limits, unless the ramp
//     could not fit the move at the limit and was raised by whole pulses
//     per step;
//   - the block parameters carry the highest and lowest speeds of the block.
// Speeds of constant moves are compared at the controller's resolution of
// one pulse per step (the upper 16 bits of a speed value).
#pragma once

#include "orvex/armctl/arm_job_file_reader.h"
#include "shapecore/model/point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kinematic {

using Bytes = std::vector<uint8_t>;

struct Limits {
    double xPpm = 100.0, yPpm = 100.0;
    double fv = (4294967295.0 * 50.0) / 1e9;           // speed value per pulse/s
    double fa = (4294967295.0 * 50.0) / 1e9 * 50.0 * 65535.0 / 1e9; // per pulse/s^2
    double layerSpeed = 100.0; // mm/s
    double lowSpeed = 100.0 / 60.0;
    double xAccel = 3000.0, yAccel = 1000.0, xDecel = 3000.0, yDecel = 1000.0;
    // The corner speed (mm/s) at the layer speed through a turn of the angle
    // (degrees).
    std::function<double(double)> cornerSpeed = [](double) { return 1e9; };
    // Whether ramps raised beyond the axis limits (because they could not
    // fit their move at the limit) are accepted; a planned contour makes
    // every change of speed reachable and needs none.
    bool allowRaised = false;
};

// One decoded move.
struct Move {
    uint8_t op = 0;
    int x = 0, y = 0;
    uint32_t flags = 0;
    uint32_t vs = 0, peak = 0, ve = 0, acc = 0, dec = 0, rdp = 0;
    CKPoint from, to;
    bool laser() const { return (flags & 0x00C00000u) != 0; }
    bool axesUsed() const { return (flags & 0x00030000u) != 0x00030000u; }
};

struct Result {
    std::vector<std::string> faults;
    std::vector<Move> cutMoves;
    size_t end = 0; // where the block's decoding stopped
    int raised = 0; // ramps raised beyond the limits because they had to be
    double blockMax = 0.0, blockMin = 0.0; // mm/min of the block parameters
    std::string text() const
    {
        std::string s;
        for (const std::string& f : faults)
            s += f + "\n";
        return s;
    }
};

inline uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// The controller's ramp arithmetic on 32-bit values.
inline uint32_t rampPulses(uint32_t a, uint32_t b, uint32_t n) { return ((a + b) >> 8) * (n + 1) >> 9; }
inline uint32_t accelPulses(uint32_t vs, uint32_t vp, uint32_t acc)
{
    if (vs >= vp || acc == 0)
        return 0;
    const uint32_t k = (vp - vs) / acc;
    const uint32_t top = vs + k * acc;
    const uint32_t f = rampPulses(vs, top, k);
    return top != vp ? f + 1 : f + 1 - (vp >> 16);
}
inline uint32_t decelPulses(uint32_t vp, uint32_t ve, uint32_t dec)
{
    if (ve >= vp || dec == 0)
        return 0;
    const uint32_t k = (vp - ve) / dec;
    const uint32_t low = vp - k * dec;
    const uint32_t f = rampPulses(vp, low, k);
    return low != ve ? f + (ve >> 16) : f;
}
// The pulses of a ramp walked from a to b (either way) in steps of `step`,
// each step covering value >> 16 pulses, the last step left out.
inline uint64_t walkPulses(uint32_t a, uint32_t b, uint32_t step)
{
    if (step == 0 || a == b)
        return 0;
    const bool up = a < b;
    uint64_t s = 0, last = 0;
    for (uint64_t v = a; up ? v < b : v > b; v = up ? v + step : (v > step ? v - step : 0)) {
        s += v >> 16;
        last = v >> 16;
        if (!up && v <= step)
            break;
    }
    return s - last;
}

// Decodes the contour block that starts at `at` (a KMCMD_START_CUT) and runs
// to the next KMCMD_START_CUT or a command that is not part of a block.
inline Result checkBlock(const Bytes& b, size_t at, CKPoint head, const std::vector<CKPoint>& path,
                         const Limits& l)
{
    Result r;
    auto fault = [&r](const std::string& s) { r.faults.push_back(s); };
    if (at >= b.size() || b[at] != 0x80) {
        fault("the block does not start with KMCMD_START_CUT");
        return r;
    }
    at += 9;
    std::vector<Move> moves;
    size_t blockAt = 0;
    size_t firstCut = 0; // the moves after the block parameters cut the path
    while (at < b.size()) {
        const uint8_t op = b[at];
        if (op == 0xA1) {
            at += 3;
            continue;
        }
        if (op == 0xA6) {
            blockAt = at;
            firstCut = moves.size();
            at += 21;
            continue;
        }
        size_t n = op == 0x81 ? 43 : op == 0x83 ? 31 : op == 0x85 ? 35 : op == 0x87 ? 23 : 0;
        if (n == 0)
            break;
        Move m;
        m.op = op;
        m.flags = get32(b, at + 4);
        m.x = static_cast<int32_t>(get32(b, at + 8));
        m.y = static_cast<int32_t>(get32(b, at + 12));
        m.vs = get32(b, at + 16);
        if (op == 0x81) {
            m.peak = get32(b, at + 20);
            m.ve = get32(b, at + 24);
            m.acc = get32(b, at + 28);
            m.dec = get32(b, at + 32);
            m.rdp = get32(b, at + 36);
        } else if (op == 0x83) {
            m.ve = m.peak = get32(b, at + 20);
            m.acc = get32(b, at + 24);
        } else if (op == 0x85) {
            m.ve = get32(b, at + 20);
            m.peak = m.vs;
            m.dec = get32(b, at + 24);
            m.rdp = get32(b, at + 28);
        } else {
            m.ve = m.peak = m.vs;
        }
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < n; ++i)
            sum = static_cast<uint8_t>(sum + b[at + i]);
        if (sum != b[at + n - 1])
            fault("command sum of a move at " + std::to_string(at));
        m.from = head;
        if (m.axesUsed()) {
            head.x += m.x / l.xPpm;
            head.y += m.y / l.yPpm;
        }
        m.to = head;
        moves.push_back(m);
        at += n;
    }
    r.end = at;
    if (blockAt == 0) {
        fault("no block parameters");
        return r;
    }
    r.blockMax = get32(b, blockAt + 12);
    r.blockMin = get32(b, blockAt + 16);
    if (get32(b, blockAt + 8) == 0)
        fault("block parameters left as a placeholder");

    // The cut moves: the moves after the block parameters, the laser on or
    // (in the gaps of a dashed line) off; dwells, with no axis, are left out.
    for (size_t i = firstCut; i < moves.size(); ++i)
        if (moves[i].axesUsed())
            r.cutMoves.push_back(moves[i]);
    const std::vector<Move>& cut = r.cutMoves;

    // The path: consecutive equal vertices count once.
    std::vector<CKPoint> vertices;
    for (const CKPoint& p : path)
        if (vertices.empty() || std::fabs(p.x - vertices.back().x) > 1e-9 || std::fabs(p.y - vertices.back().y) > 1e-9)
            vertices.push_back(p);
    auto near = [&l](const CKPoint& a, const CKPoint& v) {
        return std::fabs(a.x - v.x) <= 1.0 / l.xPpm + 1e-9 && std::fabs(a.y - v.y) <= 1.0 / l.yPpm + 1e-9;
    };
    if (cut.size() + 1 != vertices.size()) {
        fault("cut moves " + std::to_string(cut.size()) + " for " + std::to_string(vertices.size()) + " vertices");
    } else if (!cut.empty()) {
        if (!near(cut.front().from, vertices.front()))
            fault("the cut does not start at the path's start");
        for (size_t i = 0; i < cut.size(); ++i)
            if (!near(cut[i].to, vertices[i + 1]))
                fault("cut move " + std::to_string(i) + " misses its vertex");
    }

    // Speeds along the path (mm/s) of a value of a move.
    auto geometry = [&l](const Move& m, double& majorPpm, double& ratio, bool& xMajor) {
        xMajor = std::abs(static_cast<long long>(m.x)) >= std::abs(static_cast<long long>(m.y));
        majorPpm = xMajor ? l.xPpm : l.yPpm;
        const double dx = m.x / l.xPpm, dy = m.y / l.yPpm;
        const double major = std::fabs(xMajor ? dx : dy);
        ratio = major > 0 ? std::hypot(dx, dy) / major : 1.0;
    };
    // The value of a speed (mm/s) along the move, with the slack of the
    // move's resolution: one unit for ramps, a whole pulse per step for
    // constant moves, which run at the departure value.
    // Pulses are rounded at both ends of a move, so its direction taken
    // from its pulses may be off by up to one pulse per axis: the path's
    // share of the major axis is known within 2 / P.
    auto allowed = [&l, &geometry](const Move& m, double mmps) {
        double ppm, ratio;
        bool xMajor;
        geometry(m, ppm, ratio, xMajor);
        const double P = std::max(std::abs(m.x), std::abs(m.y));
        const double value = mmps * ppm / ratio * l.fv;
        return value * (1.0 + 2.0 / P + 1e-9) + (m.op == 0x87 ? 65536.0 : 2.0);
    };
    double highest = 0.0, lowest = 1e300;
    for (size_t i = 0; i < cut.size(); ++i) {
        const Move& m = cut[i];
        const std::string at = "cut move " + std::to_string(i) + ": ";
        if (m.peak > allowed(m, l.layerSpeed) || m.vs > allowed(m, l.layerSpeed) || m.ve > allowed(m, l.layerSpeed))
            fault(at + "faster than the layer");
        double ppm, ratio;
        bool xMajor;
        geometry(m, ppm, ratio, xMajor);
        highest = std::max(highest, m.peak / l.fv / ppm * ratio);
        lowest = std::min(lowest, std::min(m.vs, m.ve) / l.fv / ppm * ratio);
        const uint32_t P = static_cast<uint32_t>(std::max(std::abs(m.x), std::abs(m.y)));
        if (m.op == 0x81) {
            const uint32_t down = decelPulses(m.peak, m.ve, m.dec);
            if (m.rdp != P - down)
                fault(at + "deceleration does not begin at P - decelPulses");
            if (static_cast<uint64_t>(accelPulses(m.vs, m.peak, m.acc)) + down > P)
                fault(at + "ramps longer than the move");
            if (m.peak < m.vs || m.peak < m.ve)
                fault(at + "peak below an end");
        }
        if (m.op == 0x85 && m.rdp > P)
            fault(at + "deceleration begins beyond the move");
        // Accelerations within both axes' limits.
        // The minor share at its smallest within the pulses' rounding.
        const double minorPulses = std::max(0.0, std::min(std::abs(m.x), std::abs(m.y)) - 1.0);
        const double majorPulses = std::max(std::abs(m.x), std::abs(m.y)) + 1.0;
        const double dx = xMajor ? majorPulses / l.xPpm : minorPulses / l.xPpm;
        const double dy = xMajor ? minorPulses / l.yPpm : majorPulses / l.yPpm;
        const double major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
        auto within = [&](uint32_t value, double majorLimit, double minorLimit) {
            const double a = value / l.fa / ppm; // mm/s^2 along the major axis
            const double unit = 1.0 / l.fa / ppm;
            return a <= majorLimit + unit && (major == 0 || a * minor / major <= minorLimit + unit);
        };
        auto limitValue = [&](double majorLimit, double minorLimit) {
            const double a = minor > 0 ? std::min(majorLimit, major * minorLimit / minor) : majorLimit;
            return static_cast<uint32_t>(a * ppm * l.fa + 0.5);
        };
        const double accMajor = xMajor ? l.xAccel : l.yAccel, accMinor = xMajor ? l.yAccel : l.xAccel;
        const double decMajor = xMajor ? l.xDecel : l.yDecel, decMinor = xMajor ? l.yDecel : l.xDecel;
        if (m.op == 0x81 && (!within(m.acc, accMajor, accMinor) || !within(m.dec, decMajor, decMinor)))
            fault(at + "ramped move beyond the axis limits");
        if (m.op == 0x83 && !within(m.acc, accMajor, accMinor)) {
            // Raised only when the ramp could not fit at the limit.
            const uint32_t planned = limitValue(accMajor, accMinor);
            if ((m.acc - planned) % 65536u != 0 || walkPulses(m.vs, m.ve, planned) <= P)
                fault(at + "acceleration beyond the axis limits without need");
            ++r.raised;
        }
        if (m.op == 0x85 && !within(m.dec, decMajor, decMinor)) {
            const uint32_t planned = limitValue(decMajor, decMinor);
            if ((m.dec - planned) % 65536u != 0 || walkPulses(m.vs, m.ve, planned) <= P)
                fault(at + "deceleration beyond the axis limits without need");
            ++r.raised;
        }
    }
    if (r.raised > 0 && !l.allowRaised)
        fault(std::to_string(r.raised) + " ramps raised beyond the axis limits");
    if (!cut.empty()) {
        if (cut.front().vs > allowed(cut.front(), l.lowSpeed))
            fault("the contour does not start at the low speed");
        if (cut.back().ve > allowed(cut.back(), l.lowSpeed))
            fault("the contour does not end at the low speed");
        // Corners: the speed at each inner vertex, arriving and leaving.
        for (size_t i = 0; i + 1 < cut.size(); ++i) {
            const Move& a = cut[i];
            const Move& d = cut[i + 1];
            const double ax = a.x / l.xPpm, ay = a.y / l.yPpm, dx = d.x / l.xPpm, dy = d.y / l.yPpm;
            const double la = std::hypot(ax, ay), ld = std::hypot(dx, dy);
            if (la == 0 || ld == 0)
                continue;
            const double cosine = std::clamp((ax * dx + ay * dy) / (la * ld), -1.0, 1.0);
            // The turn is known within the rounding of both moves' pulses.
            const double slack = (1.0 / std::hypot(a.x, a.y) + 1.0 / std::hypot(d.x, d.y)) * 180.0 / M_PI;
            const double turn = std::acos(cosine) * 180.0 / M_PI;
            const double limit = std::max(l.cornerSpeed(std::max(0.0, turn - slack)), l.lowSpeed);
            if (a.ve > allowed(a, limit) || d.vs > allowed(d, limit))
                fault("corner " + std::to_string(i + 1) + " (" + std::to_string(turn) + " degrees) too fast");
        }
        if (std::fabs(r.blockMax - std::floor(highest * 60.0 + 0.5)) > 1.0)
            fault("block parameters' highest speed " + std::to_string(r.blockMax) + " for " +
                  std::to_string(highest * 60.0));
        if (r.blockMin > std::floor(lowest * 60.0 + 0.5) + 1.0)
            fault("block parameters' lowest speed above the block's");
    }
    return r;
}

// Writes the job to a file, reads it back with the job-file reader and
// answers whether every command sum and the file sum are right.
inline bool readsBackSound(const Bytes& job, const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    const std::filesystem::path in = dir / "job.bin", out = dir / "job.txt";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
    }
    const std::wstring inPath = in.wstring(), outPath = out.wstring();
    CKArmJobFileReader reader(inPath.c_str(), outPath.c_str(), CKArmDumpAxes{100.0, 100.0, 0.0, 0.0, CKPoint()},
                              CKArmUnitFactors::standard());
    return reader.run() && reader.isSound();
}

} // namespace kinematic
