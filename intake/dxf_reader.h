// The DXF reader: ASCII DXF drawings (versions R10 to 2010) into a new root
// compound of the geometry library.
//
// CKDxfFrontEnd probes the file's version ($ACADVER in the HEADER section,
// or a version comment before the first section) and runs the reader class
// of that version. CKDxfParser first notes where each block definition of
// the BLOCKS section begins, then reads the sections: HEADER (point mode and
// size), TABLES (layers, text styles, viewports, line types), ENTITIES (LINE,
// CIRCLE, ELLIPSE, ARC, POLYLINE, LWPOLYLINE, SPLINE, POINT, INSERT) and
// finishes the drawing: scaled, the y axis turned over and moved by 400,
// degenerate paths removed, point marks turned into ticks on the paths they
// lie on. An INSERT reads its block's entities from where the block begins:
// at the top level they go into the drawing one by one, inside a block they
// stay together as one compound named after the inserted block.
//
// The file is read as pairs of lines, a group code and its value. Entities
// and table entries are recognised only by the value of a group-code-0 pair,
// never by the text of another value, so a layer or a text whose value looks
// like an entity name starts nothing.
//
// Malformed files raise CKException with one of the "Invalid dxf file
// format." messages inside the reader; the reader catches it, shows it in a
// message box and returns no drawing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "intake/dxf_colors.h"
#include "intake/dxf_lines.h"
#include "intake/dxf_spline.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/point.h"
#include "shapecore/model/root_compound.h"

class CKCompound;
class CKFontInfo;
class CKPath;
class CKSegment;
class IKColorPalette;

// The message prefixes of malformed files; the offending line (as read,
// line end included) and a closing "'" follow.
inline constexpr const char* DXF_EXPECTING_0 = "Invalid dxf file format. Expecting '  0', but getting '";
inline constexpr const char* DXF_EXPECTING_SECTION = "Invalid dxf file format. Expecting 'SECTION', but getting '";
inline constexpr const char* DXF_EXPECTING_2 = "Invalid dxf file format. Expecting '  2', but getting '";
inline constexpr const char* DXF_EXPECTING_0_OR_9 = "Invalid dxf file format. Expecting '  0'or '  9', but getting '";

// Header variables the entity readers use.
class CKDxfHeader : public CObject {
public:
    int m_iPointMode = -1;      // $PDMODE, -1 when absent
    double m_dPointSize = 0.0;  // $PDSIZE, 0 when absent
};

// One recorded LAYER entry.
class CKLayerColor : public CObject {
public:
    CString m_sName;
    int m_iColor = 0;    // group 62, always above 0
    int m_iFlags = 0;    // group 70, kept and not used further
    CString m_sLineType; // group 6
    // The line-type name as the file spells it (narrow, trimmed), so that
    // entity reading looks it up without converting text again.
    std::string m_lineTypeKey;

    const CString& getName() const { return m_sName; }
    const CString& getLineType() const { return m_sLineType; }
};

// One STYLE entry with a name.
class CKDxfStyle : public CObject {
public:
    CString m_sName;
    // Group 41; 1.0 (normal width) when the entry has none.
    double m_dWidthFactor = 1.0;
};

// One LTYPE entry with a name: the pattern length and the dash values in
// file order (a gap is negative).
class LineType {
public:
    CString m_sName;
    double m_dPatternLength = 0.0;
    std::vector<double> m_dashes;
};

// What the reader made of the entities of some kinds: per kind how many it
// read and how many gave geometry, and for each that gave none the reason.
// Entities of the ENTITIES section are counted once each; those of a block
// definition once, when the block is expanded for the first time.
struct CKDxfReadCounts {
    enum Kind { ARC, SPLINE, TEXT, INSERT, KIND_COUNT };
    enum Reason {
        DEGENERATE,     // no extent: zero radius, all points in one place
        BAD_DATA,       // numbers that are not finite, counts that do not fit
        UNKNOWN_BLOCK,  // no block of that name, or no name
        EMPTY_BLOCK,    // the block gave no geometry
        SELF_INSERTION, // the block is already being expanded
        OVER_LIMIT,     // the blocks expanded past the reader's limit
        NO_FONT,        // a text whose font files are missing
        NOT_SUPPORTED,  // a form the reader does not draw
        KERNEL_FAILED,  // a geometry operation failed (no memory, no result)
        REASON_COUNT
    };
    enum Where { IN_ENTITIES, IN_BLOCKS, WHERE_COUNT };
    long read[WHERE_COUNT][KIND_COUNT] = {};
    long drawn[WHERE_COUNT][KIND_COUNT] = {};
    long dropped[WHERE_COUNT][KIND_COUNT][REASON_COUNT] = {};

    static const char* kindName(int kind);
    static const char* reasonName(int reason);
};

// One block definition: where its groups begin in the file (just after the
// line that holds the BLOCK keyword), its name as the file gives it (line
// end removed) and that name folded to lower case for the lookups.
struct blockCard {
    size_t m_iFilePos = 0;
    CString m_sName;
    std::string m_key;
};

class CKDxfParser : public CKParser {
public:
    // The view plane modes set from the VPORT table.
    static constexpr int PLANE_XY = 0;
    static constexpr int PLANE_YZ = 1;
    static constexpr int PLANE_XZ = 2;

    CKDxfParser(double scale, BYTE keepArcs, BYTE dropText, BYTE mergeOpen);
    CKDxfParser(const CKDxfParser&) = delete;
    CKDxfParser& operator=(const CKDxfParser&) = delete;
    ~CKDxfParser() override;

    // Reads the file into a new drawing owned by the caller; null when the
    // file cannot be opened or is malformed (the message box has then been
    // shown). No exception leaves it.
    CKRootCompound* parse(IKColorPalette* palette, const CString& path) override;
    // The same on bytes already in memory.
    CKRootCompound* parseBytes(IKColorPalette* palette, std::string_view bytes);
    // The opened file the bytes of parseBytes come from (null: bytes in
    // memory): the pages of the entities already read are given back to the
    // system while the reading goes on.
    void setSource(CKDxfFile* file) { m_pSource = file; }

    // --- Services of the section and entity readers -------------------------
    bool readCodeLine() { return m_in.readCode(); }
    bool readValueLine() { return m_in.readValue(); }
    // The trimmed code line equals the code text.
    bool isCode(const char* code) const { return m_in.isCode(code); }
    // A text value as a name: the value's bytes converted to wide text of at
    // most 256 characters, trimmed at both ends or at the end only.
    static CString trimText(std::string_view value, bool bothEnds);
    // Reads a section header and returns its name line as read ("EOF" at
    // the end of the file or at an EOF record); throws CKException on a
    // malformed header.
    std::string_view readSectionName();
    // Passes over the groups up to the section's ENDSEC (or the file's end).
    void skipSection();
    // Reads the groups of the current record up to the next code-0 line,
    // which is consumed; answers false when the file ended first.
    bool skipRecord();

    // --- Sections -------------------------------------------------------------
    void readHeader();
    void readTables();
    void readEntities(CKCompound* target);

    // --- Tables, colours and line types -----------------------------------------
    void readLayer();
    void readStyle();
    void readViewport();
    void readLineType();
    // The colour number of the first layer of that name (trailing white space
    // of the asked name removed), -1 when none is recorded.
    int getLayerColor(const CString& name) const;
    // Its line-type name; empty when none is recorded.
    CString getLayerLineType(const CString& name) const;
    // Whether the line type has a pattern to draw.
    bool hasDashPattern(const CString& name) const;
    // The palette index of a colour number; -1 without a palette.
    int colorIndex(int colorNumber);
    // Adds the dashes of the segment that starts at `start` to the target, as
    // separate paths with the colour index; the segment is deleted. A line
    // type without a pattern adds the segment whole.
    void dashSegment(CKCompound* target, int colorIndex, CKSegment* segment, const CString& lineType,
                     const CKPoint& start, double lineTypeScale);

    // --- Entities ---------------------------------------------------------------
    // Hands the entity named by the code-0 value just read to its reader;
    // inside a block definition (enclosingName given) an INSERT is a nested
    // insert. Kinds without a reader are passed over.
    void readEntity(std::string_view name, CKCompound* target, const CString* enclosingName);
    void readLine(CKCompound* target);
    void readArc(CKCompound* target);
    void readSpline(CKCompound* target);
    // TEXT: one line drawn with the project's single-line shape fonts.
    void readText(CKCompound* target);
    // A TEXT value as the narrow (ANSI) bytes the outliner takes: from
    // UTF-8 when the file is of release AC1021 or later, with "\U+XXXX"
    // escapes turned into their characters.
    static std::string textBytes(std::string_view raw, bool utf8);
    // Whether the file's strings are UTF-8 (set from its version).
    void setUnicodeText(bool utf8) { m_bUnicodeText = utf8; }
    void readCircle(CKCompound* target);
    void readEllipse(CKCompound* target);
    void readPolyline(CKCompound* target);
    void readLwPolyline(CKCompound* target);
    void readPoint(CKCompound* target);
    // The elliptical arc from the start to the end ray angle (radians,
    // counter-clockwise from +x) around the centre, as Bezier quarters or
    // parts of them; a new path, or null when no arc can be made.
    static CKPath* makeEllipseArc(const CKPoint& centre, double ratio, double startAngle, double endAngle,
                                  const CKPoint& majorEnd);
    // The four quarter curves of the full ellipse as control points (four
    // points each, relative to nothing: absolute positions), counter-clockwise
    // from the major axis end.
    static void makeEllipseQuarters(const CKPoint& centre, double ratio, const CKPoint& majorEnd,
                                    CKPoint quarters[4][4]);
    static double directionAngle(double dx, double dy);

    // --- Blocks and inserts -------------------------------------------------------
    // The block pass over the attached bytes: notes where each block of the
    // BLOCKS section begins. A failure ends the pass; its message is kept
    // for the caller (empty when there was none).
    CString readBlockTable();
    // An INSERT of the ENTITIES section: the block's elements, scaled,
    // rotated and moved, go into the target one by one.
    void readInsert(CKCompound* target);
    // An INSERT inside a block definition: one compound named after the
    // inserted block, added to the enclosing compound.
    void readNestedInsert(CKCompound* enclosing, const CString& enclosingName);
    // Reads the entities of the named block into the compound, whose name
    // becomes the block's; the base point is given back. Answers -1 when
    // the compound received geometry, else the reason (CKDxfReadCounts)
    // why it did not. The reading position comes back where it was.
    int expandBlock(CKRootCompound* compound, std::string_view name, CKPoint& basePoint);
    // The limit on what the blocks of one drawing may expand to, in
    // segments and inserts; past it inserts add nothing.
    static constexpr long BLOCK_LIMIT = 20000000;

    // --- State, for the readers and the tests -------------------------------------
    const CKDxfReadCounts& getCounts() const { return m_counts; }
    // Null until a BLOCKS section has been read.
    const std::vector<blockCard>* getBlockTable() const { return m_bHasBlockTable ? &m_blockTable : nullptr; }
    const CKDxfHeader& getHeader() const { return m_header; }
    int getViewPlane() const { return m_iViewPlane; }
    const CKObList& getLayerList() const { return m_layerList; }
    const CKObList& getStyleList() const { return m_styleList; }
    // Null until a TABLES section has been read.
    const std::vector<LineType>* getLineTypes() const { return m_bHasLineTypes ? &m_lineTypes : nullptr; }
    double getScale() const { return m_dScale; }
    bool getKeepArcs() const { return m_bKeepArcs != 0; }
    bool getDropText() const { return m_bDropText != 0; }
    bool getMergeOpen() const { return m_bMergeOpen != 0; }

protected:
    // The attributes common to the entity readers, as read.
    struct Attributes {
        std::string_view layer;     // group 8, trimmed at both ends
        std::string_view lineType;  // group 6, trimmed at both ends
        int color = 0;              // group 62
        double lineTypeScale = 1.0; // group 48
        bool hasLayer = false;
        bool hasColor = false;
        bool hasLineType = false;
        bool hasLineTypeScale = false;
        // Takes the group the reader has just read when it is one of 8, 62,
        // 6, 48; answers whether it was.
        bool take(const CKDxfLineReader& in);
    };
    // Where the entity's colour and line type come from: its own, its
    // layer's, or the block's it is drawn in.
    int resolveColorNumber(const Attributes& a);
    const LineType* resolveLineType(const Attributes& a);
    const CKLayerColor* findLayer(std::string_view name);
    const LineType* findLineType(std::string_view name);
    const LineType* findLineTypeByName(const CString& name) const;

    // Adds a segment from `start` to a path, or its dashes to the target when
    // the line type has a pattern (then the segment does not go to the path).
    void addSegment(CKCompound* target, CKPath* path, CKSegment* segment, const CKPoint& start,
                    const LineType* lineType, double lineTypeScale, int colorIndex);
    void dashPieces(CKCompound* target, int colorIndex, CKSegment* segment, const LineType& lineType,
                    const CKPoint& start, double lineTypeScale);
    // Adds the path to the target unless it is degenerate (then deletes it).
    static void addUnlessDegenerate(CKCompound* target, CKPath* path);
    // Counts an entity of the kind read, as drawn (reason -1) or dropped
    // for the reason.
    void tally(int kind, int reason);
    // Adds the path to the target and counts it drawn, or deletes it and
    // counts it degenerate.
    void addCounted(int kind, CKCompound* target, CKPath* path);
    // One message for the entities dropped because a kernel operation
    // failed, one for the ellipses refused for their axis ratio.
    void reportDroppedEntities() const;
    // Folds a point into the drawing plane by the view plane mode.
    void fold(double& x, double& y, double z) const;

    // The finishing steps after reading.
    void finish(CKRootCompound* drawing);
    void resetTables();

    // Settings.
    double m_dScale;
    BYTE m_bKeepArcs;
    BYTE m_bDropText;
    BYTE m_bMergeOpen;

    CKObList m_layerList;  // CKLayerColor
    CKObList m_styleList;  // CKDxfStyle
    IKColorPalette* m_pPalette = nullptr;
    CKDxfHeader m_header;
    std::vector<LineType> m_lineTypes;
    bool m_bHasLineTypes = false;
    int m_iViewPlane = PLANE_XY;
    // The colour number and line type of the block being drawn (-1 and none
    // outside blocks): entities of colour 0 and line type BYBLOCK take them.
    int m_iBlockColor = -1;
    const LineType* m_pBlockLineType = nullptr;

    CKDxfLineReader m_in;
    CKDxfFile* m_pSource = nullptr;
    // Marks added to the drawing so far (the finishing steps look for them
    // only when there are any).
    int m_iMarkCount = 0;

    // Dash pieces drawn so far; past a limit for the whole drawing the
    // segments are drawn whole, so that no pattern can exhaust memory.
    long m_lDashPieces = 0;

    // The block table and the state of block expansion.
    std::vector<blockCard> m_blockTable;
    bool m_bHasBlockTable = false;
    std::unordered_map<std::string, size_t> m_blockIndex; // folded name -> first card
    std::vector<size_t> m_expanding;                      // cards being expanded, outermost first
    std::vector<bool> m_blockCounted;                     // cards whose entities have been counted
    long m_lBlockBudget = 0;                              // segments and inserts expanded so far
    long m_lBlockLimit = BLOCK_LIMIT;
    bool m_bBlockLimitReported = false;

    // Blocks expanded before, by card, block colour and block line type:
    // later inserts copy them instead of reading the block again. Only
    // expansions that met no self-insertion (whose result depends on the
    // blocks around), reached no limit and drew no dashes are kept.
    struct ExpandedBlock {
        std::unique_ptr<CKRootCompound> compound;
        CKPoint basePoint;
        int outcome = -1;
        long budget = 0; // what the expansion added to m_lBlockBudget
    };
    struct ExpandedKey {
        size_t card;
        int color;
        const LineType* lineType;
        bool operator==(const ExpandedKey&) const = default;
    };
    struct ExpandedKeyHash {
        size_t operator()(const ExpandedKey& k) const
        {
            return std::hash<size_t>{}(k.card * 1000003u + static_cast<size_t>(k.color)) ^
                   std::hash<const void*>{}(k.lineType);
        }
    };
    std::unordered_map<ExpandedKey, ExpandedBlock, ExpandedKeyHash> m_expanded;
    long m_lSelfInsertions = 0;
    bool m_bUnicodeText = false;
    bool m_bFontsReported = false;
    // Says once which font files are missing.
    void reportMissingFonts(const CKFontInfo& info);
    // The evaluation work left to the splines of the drawing: chord points
    // times (degree + 1) squared.
    static constexpr long SPLINE_WORK = 1L << 28;
    long m_lSplineWork = SPLINE_WORK;
    // ELLIPSE entities refused for an axis ratio of 0 or below.
    long m_lRefusedEllipses = 0;

    CKDxfReadCounts m_counts;
    // Where the entities being read are counted (CKDxfReadCounts::Where),
    // -1 while a block is expanded again.
    int m_iCountWhere = CKDxfReadCounts::IN_ENTITIES;

private:
    // Looks strings up by their text without copying them.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct PolylineVertex {
        CKPoint point;
        double bulge;
    };
    std::vector<PolylineVertex> m_vertices;
    // Work arrays of the SPLINE reader, kept from one spline to the next.
    CKDxfSpline m_spline;
    std::vector<CKPoint> m_splinePoints;
    std::vector<CKPoint> m_splineFitPoints;
    std::vector<double> m_splineKnots;
    std::vector<double> m_splineWeights;
    std::vector<CKPoint> m_splineSamples;

    // The SPLINE given by fit points only, read into m_splineFitPoints.
    void readFitPointSpline(CKCompound* target, const Attributes& a, CKVector& startTangent, CKVector& endTangent,
                            long fitCount);
    void readBlocksSection();
    // Reads the block of the card into the compound (see expandBlock).
    int readBlock(size_t card, CKRootCompound* compound, CKPoint& basePoint);
    void readBlockCard(size_t position);
    // Reads one insert's groups and expands its block into a new compound,
    // transformed; null when it adds nothing (the reason counted).
    std::unique_ptr<CKRootCompound> insertBlock(bool nested, const CString* enclosingName);
    std::unordered_map<std::string_view, const CKLayerColor*> m_layerCache;
    std::unordered_map<std::string, const LineType*, TextHash, std::equal_to<>> m_lineTypeCache;
    int m_colorIndexCache[257];
};

// The version classes: the same reader under the name of each version.
class CKDxfR10 : public CKDxfParser {
public:
    using CKDxfParser::CKDxfParser;
};
class CKDxfR1314 : public CKDxfParser {
public:
    using CKDxfParser::CKDxfParser;
};
class CKDxf2000 : public CKDxfParser {
public:
    using CKDxfParser::CKDxfParser;
};
class CKDxf2007 : public CKDxfParser {
public:
    using CKDxfParser::CKDxfParser;
};
class CKDxf2010 : public CKDxfParser {
public:
    using CKDxfParser::CKDxfParser;
};

class CKDxfFrontEnd {
public:
    CKDxfFrontEnd(double scale, BYTE keepArcs, BYTE dropText, BYTE mergeOpen);

    // Probes the version, runs the reader of that version and returns its
    // drawing (owned by the caller); null when the file cannot be opened
    // (without a message) or is malformed (after the message box).
    CKRootCompound* read(IKColorPalette* palette, const CString& path);
    // The same on bytes already in memory.
    CKRootCompound* readBytes(IKColorPalette* palette, std::string_view bytes);

    // The reader class of a version text ("AC1015" -> CKDxf2000, ...;
    // CKDxfParser itself for any other text).
    static std::unique_ptr<CKDxfParser> createReader(const CString& version, double scale, BYTE keepArcs,
                                                     BYTE dropText, BYTE mergeOpen);
    // What the reader of the last read made of the entities.
    const CKDxfReadCounts& getCounts() const { return m_counts; }
    // The version text found by the last read (trimmed), and whether it came
    // from a comment before the first section.
    const CString& getVersion() const { return m_sVersion; }
    bool getVersionFound() const { return m_bVersionFound != 0; }

private:
    // Reads the version from the section headers up to the HEADER section;
    // throws CKException on a malformed header.
    void probeVersion(std::string_view bytes);
    std::string_view readSectionName();
    CKRootCompound* readFrom(IKColorPalette* palette, std::string_view bytes, CKDxfFile* source);

    double m_dScale;
    BYTE m_bKeepArcs;
    BYTE m_bDropText;
    BYTE m_bMergeOpen;
    BYTE m_bVersionFound = 0;
    CString m_sVersion;
    CKDxfReadCounts m_counts;
    CKDxfLineReader m_in;
};
