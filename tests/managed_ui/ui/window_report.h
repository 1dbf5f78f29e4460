// What the program tells of its windows through its window report
// (ORVEX_WINDOW_REPORT), read by the tests that drive the program itself
// through the X server: its shown windows, their controls, lists and tabs,
// the message boxes it showed and answered, the commands begun and its
// paint count; and the small steps those tests share.
#pragma once

#include "orvex/shell/window_resources.h"
#include "support/program_process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace programtest {

struct ShownWindow {
    std::string xid, kind, title;
    unsigned templateId = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

struct ShownControl {
    std::string xid, className, label;
    unsigned id = 0;
    bool enabled = false;
    int x = 0, y = 0, width = 0, height = 0;
};

struct ShownRows {
    std::string xid;
    unsigned id = 0;
    int count = 0, selected = 0;
};

struct ShownTab {
    std::string xid, label;
    int x = 0, y = 0;
    bool selected = false;
};

struct Report {
    bool read = false;
    long written = 0, paints = 0, begun = 0, ended = 0;
    bool waiting = false; // written from inside a wait of the interface thread
    long waitBoxes = 0, waitBoxPolls = 0, waitBoxFrames = 0;
    int highlight = 0;
    size_t answered = 0;
    std::vector<std::string> boxes;
    std::vector<std::pair<long, unsigned>> commands; // number, id: the last ones begun
    std::vector<ShownWindow> windows;
    std::vector<ShownControl> controls;
    std::vector<ShownRows> lists;
    std::vector<ShownTab> tabs;

    long running() const { return begun - ended; }
    // Whether a command of this id began after command number `after`.
    bool began(unsigned id, long after) const
    {
        for (const auto& [number, command] : commands)
            if (number > after && command == id)
                return true;
        return false;
    }
    bool boxPending() const { return boxes.size() > answered; }
    const ShownWindow* window(const std::function<bool(const ShownWindow&)>& match) const
    {
        for (const ShownWindow& w : windows)
            if (match(w))
                return &w;
        return nullptr;
    }
    const ShownWindow* titled(const std::string& title) const
    {
        return window([&](const ShownWindow& w) { return w.title == title; });
    }
    const ShownWindow* waitBox() const
    {
        return window([](const ShownWindow& w) { return w.templateId == IDD_WAIT; });
    }
    const ShownControl* control(const std::string& xid, const std::string& label) const
    {
        for (const ShownControl& c : controls)
            if (c.xid == xid && c.label == label)
                return &c;
        return nullptr;
    }
    // What the edit control `id` of window `xid` holds (its label in the
    // report); null when not shown.
    const std::string* text(const std::string& xid, unsigned id) const
    {
        for (const ShownControl& c : controls)
            if (c.xid == xid && c.id == id)
                return &c.label;
        return nullptr;
    }
    const ShownRows* rows(const std::string& xid, unsigned id) const
    {
        for (const ShownRows& l : lists)
            if (l.xid == xid && l.id == id)
                return &l;
        return nullptr;
    }
    const ShownTab* tab(const std::string& xid, const std::string& label) const
    {
        for (const ShownTab& t : tabs)
            if (t.xid == xid && t.label == label)
                return &t;
        return nullptr;
    }
};

// The text between the first and the last double quote of a line.
inline std::string quotedText(const std::string& line)
{
    const size_t a = line.find('"'), b = line.rfind('"');
    return a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : std::string();
}

inline Report readReport(const fs::path& path)
{
    Report r;
    std::ifstream in(path);
    if (!in)
        return r;
    r.read = true;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "written") {
            words >> r.written;
        } else if (word == "paints") {
            words >> r.paints;
        } else if (word == "waiting") {
            int w = 0;
            words >> w;
            r.waiting = w != 0;
        } else if (word == "waitbox") {
            words >> r.waitBoxes >> r.waitBoxPolls >> r.waitBoxFrames;
        } else if (word == "highlight") {
            words >> r.highlight;
        } else if (word == "commands") {
            words >> r.begun >> r.ended;
        } else if (word == "command") {
            std::pair<long, unsigned> c;
            words >> c.first >> c.second;
            r.commands.push_back(c);
        } else if (word == "boxes") {
            size_t count = 0;
            words >> count >> r.answered;
        } else if (word == "box") {
            r.boxes.push_back(quotedText(line));
        } else if (word == "window") {
            ShownWindow w;
            words >> w.xid >> w.kind >> w.templateId >> w.x >> w.y >> w.width >> w.height;
            w.title = quotedText(line);
            r.windows.push_back(w);
        } else if (word == "control") {
            ShownControl c;
            int enabled = 0;
            words >> c.xid >> c.id >> enabled >> c.x >> c.y >> c.width >> c.height >> c.className;
            c.enabled = enabled != 0;
            c.label = quotedText(line);
            r.controls.push_back(c);
        } else if (word == "rows") {
            ShownRows l;
            words >> l.xid >> l.id >> l.count >> l.selected;
            r.lists.push_back(l);
        } else if (word == "tab") {
            ShownTab t;
            unsigned id = 0;
            int index = 0;
            int selected = 0;
            words >> t.xid >> id >> index >> t.x >> t.y >> selected;
            t.selected = selected != 0;
            t.label = quotedText(line);
            r.tabs.push_back(t);
        }
    }
    return r;
}

inline void xdotool(const std::string& arguments)
{
    std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

// Polls the report every 20 ms until the condition holds; false when it
// did not within the (generous) limit.
inline bool poll(const std::function<bool()>& done, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace programtest
