// The DXF writer: the paths of a drawing as LINE and ARC entities of a DXF
// 2004 file. The file is not built from scratch: the template drawing
// "DXFMoldBoard/2004.dxf" (shipped with the program) is copied line by line,
// its empty ENTITIES section filled, and the few values that depend on the
// number of entities replaced: $HANDSEED, the handles of the VPORT entries
// and a fresh $VERSIONGUID.
//
// Handles: the template's own objects use handles below 0x87; the N entities
// get 0x87 .. 0x86 + N in writing order, every VPORT entry 0x87 + N and
// $HANDSEED 0x88 + N. Entities lie on layer "0", owned by the model space
// block record "1F".
//
// Placement: every path is taken under its effective transformer (see
// export_paths.h), then turned upright within the box of everything written
// (y' = top + bottom - y, x unchanged): the drawing's y axis points down,
// DXF's up. Bezier curves become arcs and lines within 0.002 (lines within
// sqrt(0.002) when the arc fit fails); a segment kind of the program's own is
// written as lines along its flattening.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "shapecore/kernel/arc_convert.h"
#include "shapecore/model/point.h"

class CKCompound;
class CKCurveTo;

// The template beside the program: looked up in the program's settings
// folder first, then beside the executable. The path of the last place
// looked at when it is in neither.
CString findDxfTemplate();

class CKDxfWriter {
public:
    // Handle of the first entity (hexadecimal 87).
    static constexpr int FIRST_HANDLE = 135;

    CKDxfWriter() = default;

    // Writes the drawing (null: no entities) to the file, whole or not at
    // all (beside it, replacing an earlier file once complete). A template
    // that cannot be read, or an output that cannot be created or written,
    // is told in a message box naming the file and answers false; an earlier
    // file at the path then stays as it was. The caller's drawing is not
    // changed.
    bool write(const CString& path, CKCompound* root);
    // The template to copy instead of the shipped one (for tests).
    void setTemplatePath(const CString& path) { m_sTemplate = path; }

    // The output text for the template bytes and drawing, for tests; the
    // version identifier is the given text when one is given.
    std::string render(std::string_view templateBytes, CKCompound* root, const char* versionGuid = nullptr);

    // Appends the number as "%f" writes it (six decimals, rounded to the
    // nearest, halves to even), whatever the locale.
    static void appendNumber(std::string& out, double value);
    // Upper-case hexadecimal without leading zeros ("87" for 135).
    static std::string formatHandle(int handle);
    // A fresh version identifier: "{%X-%X-%X-%X}" of a random GUID, the
    // fourth group its last eight bytes as 16 hexadecimal digits.
    static std::string newVersionGuid();

    // The number of entities of the last write or render.
    int getEntityCount() const { return m_iCount; }

private:
    // Hands the output to emit piece by piece: the template with its values
    // replaced and the entities in their section.
    void renderTo(std::string_view templateBytes, CKCompound* root, const std::string& versionGuid,
                  const std::function<void(std::string_view)>& emit);
    // One entity: a line (x1, y1, x2, y2) or an arc (centre x, y, radius,
    // the angles in degrees under 50 and 51).
    struct Entity {
        double v[5];
        bool arc;
    };
    // The entities the drawing gives, in writing order.
    void collectEntities(CKCompound* root);
    void addLine(const CKPoint& a, const CKPoint& b);
    void addArc(const CKPoint& centre, double radius, double startAngle, double endAngle, bool counterClockwise);
    // The curve from start as arcs and lines (lines along it when the fit
    // fails).
    void addCurve(const CKPoint& start, CKCurveTo& curve);
    // Hands the entities' text to emit in blocks.
    void writeEntities(const std::function<void(std::string_view)>& emit);

    void copyHeader(std::string& out);
    void copyTables(std::string& out);
    void copyVportTable(std::string& out);
    // The next template line (line end included); empty at the end.
    std::string_view nextLine();

    // The kernel's arc fit output, kept from curve to curve; freed with the
    // writer.
    struct ArcWork {
        GeoArcWork work;
        ArcWork() = default;
        ArcWork(const ArcWork&) = delete;
        ArcWork& operator=(const ArcWork&) = delete;
        ~ArcWork() { geoFreeArcWork(work); }
    };

    CString m_sTemplate;
    ArcWork m_arcWork;
    std::deque<Entity> m_entities;
    int m_iCount = 0;
    int m_iHandle = 0;
    std::string_view m_template;
    size_t m_iPos = 0;
    std::string m_versionGuid;
};
