// The boolean cases of the public test data tests/data/clipper2/Polygons.txt
// (caption, clip type, fill rule, expected area and path count, subject and
// clip polygons), the exact area of a case under its own fill rule and under
// the kernel's rules (slab-sweep oracle), and the cases where the two differ
// or where the data's own figures are known to be inexact. Shared by the
// welding tests and the outline-union tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kernel/region_builders.h"

namespace clipper_cases {

using rb::Polygon;

struct BoolCase {
    std::string caption;
    int number = 0;
    std::string clipType;
    std::string fillRule;
    double area = 0.0;
    int count = 0;
    std::vector<Polygon> subjects;
    std::vector<Polygon> clips;
    bool openSubjects = false;
};

inline std::vector<BoolCase> readCases(const std::string& file)
{
    std::ifstream in(file);
    std::vector<BoolCase> cases;
    std::string line;
    std::vector<Polygon>* target = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("CAPTION:", 0) == 0) {
            cases.emplace_back();
            cases.back().caption = line.substr(8);
            cases.back().number = std::atoi(line.c_str() + 8);
            target = nullptr;
            continue;
        }
        if (cases.empty())
            continue;
        BoolCase& c = cases.back();
        auto value = [&line]() { return line.substr(line.find(':') + 1); };
        if (line.rfind("CLIPTYPE:", 0) == 0) {
            std::istringstream(value()) >> c.clipType;
        } else if (line.rfind("FILLRULE:", 0) == 0) {
            std::istringstream(value()) >> c.fillRule;
        } else if (line.rfind("SOL_AREA:", 0) == 0) {
            c.area = std::atof(value().c_str());
        } else if (line.rfind("SOL_COUNT:", 0) == 0) {
            c.count = std::atoi(value().c_str());
        } else if (line == "SUBJECTS") {
            target = &c.subjects;
        } else if (line == "CLIPS") {
            target = &c.clips;
        } else if (line.rfind("SUBJECTS_OPEN", 0) == 0 || line.rfind("CLIPS_OPEN", 0) == 0) {
            c.openSubjects = true;
            target = nullptr;
        } else if (target != nullptr && line.find(',') != std::string::npos) {
            // Numbers are separated by commas, blanks or both: "x,y, x,y,"
            // in the boolean cases, "x,y x,y" in the offset cases.
            std::vector<double> v;
            std::string spaced = line;
            std::replace(spaced.begin(), spaced.end(), ',', ' ');
            std::istringstream ls(spaced);
            double number = 0.0;
            while (ls >> number)
                v.push_back(number);
            Polygon p;
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                p.push_back({v[i], v[i + 1]});
            target->push_back(p);
        }
    }
    return cases;
}

inline double ruleArea(const BoolCase& c, bool kernelRules)
{
    std::vector<Polygon> all = c.subjects;
    all.insert(all.end(), c.clips.begin(), c.clips.end());
    const size_t split = c.subjects.size(), n = all.size();
    const std::string rule = c.fillRule;
    // The case's fill rule on a set of polygons (winding counter-clockwise
    // positive: the oracle counts counter-clockwise interiors as -1).
    auto filled = [&rule](const std::vector<int>& w, size_t from, size_t to) {
        int sum = 0;
        for (size_t i = from; i < to; ++i)
            sum -= w[i];
        if (rule == "EVENODD")
            return sum % 2 != 0;
        if (rule == "NONZERO")
            return sum != 0;
        if (rule == "POSITIVE")
            return sum > 0;
        return sum < 0;
    };
    if (c.clipType == "UNION") {
        if (kernelRules)
            return rb::oracleArea(all, [n](const std::vector<int>& w) { return rb::anyInside(w, 0, n); });
        return rb::oracleArea(all, [&](const std::vector<int>& w) { return filled(w, 0, split) || filled(w, split, n); });
    }
    if (!kernelRules)
        return rb::oracleArea(all,
                              [&](const std::vector<int>& w) { return filled(w, 0, split) && !filled(w, split, n); });
    // Each subject minus the union of the clips, summed.
    double sum = 0.0;
    for (size_t i = 0; i < split; ++i) {
        std::vector<Polygon> one{c.subjects[i]};
        one.insert(one.end(), c.clips.begin(), c.clips.end());
        sum += rb::oracleArea(
            one, [&](const std::vector<int>& w) { return w[0] != 0 && !rb::anyInside(w, 1, w.size()); });
    }
    return sum;
}

// Cases whose sets differ under the two rules, with the reason.
const std::map<int, const char*> RULES_DIFFER = {
    {2, "the triangle lies inside the quadrilateral: a hole under even-odd, absorbed by welding"},
    {3, "the two subjects overlap: even-odd leaves their common part empty, welding fills it"},
    {4, "the two subjects overlap: even-odd leaves their common part empty, welding fills it"},
    {20, "subjects 1 and 3 overlap: even-odd leaves their common part empty, welding fills it"},
    {32, "the two clips overlap: even-odd does not subtract their common part, the kernel subtracts their union"},
    {35, "the two clips overlap: even-odd does not subtract their common part, the kernel subtracts their union"},
    {37, "the two clips overlap: even-odd does not subtract their common part, the kernel subtracts their union"},
    {40, "the subjects overlap and so do the clips: even-odd leaves both common parts out; the kernel subtracts "
         "the union of the clips from each subject on its own"},
    {42, "the two clips overlap: even-odd does not subtract their common part, the kernel subtracts their union"},
    {43, "the two clips overlap: even-odd does not subtract their common part, the kernel subtracts their union"},
    {112, "the second subject lies inside the first: a hole under even-odd, absorbed by welding"},
    {119, "the two subjects overlap: even-odd leaves their common part empty, welding fills it"},
};

// Cases whose expected area is not the exact area of their own polygons
// under their own fill rule (the oracle's figure, confirmed by sampling) by
// more than 0.1%: the data set works on an integer grid and puts crossing
// points on it. The kernel's result is held to the exact figure instead.
const std::set<int> EXPECTED_AREA_INEXACT = {3, 4, 15, 16, 30, 33, 37, 42, 119};

// Cases whose sets agree but whose expected count of paths differs, with the
// reason.
const std::map<int, const char*> COUNT_DIFFERS = {
    {21, "the second subject keeps a sliver of area 0.003 beside the second clip's edge, which the data set's "
         "integer grid removes"},
    {194, "the result touches itself at the vertex (20, 100): the data set keeps one path there, the kernel "
          "two outlines that meet at a point"},
};

} // namespace clipper_cases
