// What the DXF import benchmarks share: the group writer of generated
// drawings, a temporary drawing file, a palette, and the import library
// opened by its file name as the program opens it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "intake/exports.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/root_compound.h"

namespace dxfbench {

class Palette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < m_colors.size(); ++i) {
            if (m_colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int i = findColor(rgb);
        if (i >= 0)
            return i;
        m_colors.push_back(rgb);
        return static_cast<int>(m_colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < m_colors.size() ? m_colors[static_cast<size_t>(index)]
                                                                          : 0xFFFFFF;
    }

private:
    std::vector<COLORREF> m_colors;
};

inline void group(std::string& out, int code, const char* value)
{
    char line[128];
    std::snprintf(line, sizeof line, "%3d\r\n%s\r\n", code, value);
    out += line;
}

inline void group(std::string& out, int code, double value)
{
    char line[128];
    std::snprintf(line, sizeof line, "%3d\r\n%.6f\r\n", code, value);
    out += line;
}

inline void group(std::string& out, int code, int value)
{
    char line[64];
    std::snprintf(line, sizeof line, "%3d\r\n%d\r\n", code, value);
    out += line;
}

// A drawing written to a temporary file, removed again with the object.
class DrawingFile {
public:
    DrawingFile(const char* name, const std::string& text)
    {
        m_path = std::filesystem::temp_directory_path() /
                 ("orvex-bench-" + std::string(name) + "-" + std::to_string(::getpid()) + ".dxf");
        m_size = text.size();
        std::ofstream(m_path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ~DrawingFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    DrawingFile(const DrawingFile&) = delete;
    DrawingFile& operator=(const DrawingFile&) = delete;
    CString path() const { return CString::FromUtf8(m_path.string()); }
    size_t size() const { return m_size; }

private:
    std::filesystem::path m_path;
    size_t m_size = 0;
};

// The import library and its DXF entry points; `ready()` is false (and the
// benchmark skipped with a reason) when it cannot be opened.
class Importer {
public:
    explicit Importer(benchmark::State& state) : m_library(INTAKE_LIBRARY_NAME)
    {
        m_parse = m_library.function<IntakeParseFunc>("intake_parse");
        m_setDxf = m_library.function<IntakeSetUnionDxfFunc>("intake_setUnionDXF");
        if (!ready())
            state.SkipWithError("the import library cannot be opened beside the benchmark");
    }
    bool ready() const { return m_parse != nullptr && m_setDxf != nullptr; }
    // The drawing imported with arcs kept or not; null when nothing was imported.
    std::unique_ptr<CKRootCompound> import(const DrawingFile& file, bool keepArcs)
    {
        Palette palette;
        m_setDxf(1.0, keepArcs ? 1 : 0, 0, 0);
        return std::unique_ptr<CKRootCompound>(m_parse(&palette, file.path(), CString(L".dxf")));
    }

private:
    platform::ScopedLibrary m_library;
    IntakeParseFunc m_parse = nullptr;
    IntakeSetUnionDxfFunc m_setDxf = nullptr;
};

} // namespace dxfbench
