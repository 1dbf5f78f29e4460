// CKDstParser: the reader of embroidery stitch files (the DST layout). A
// file is a 512-byte header, which is skipped, and records of three bytes;
// each run of stitches of one thread colour becomes a path of lines, jumps
// and colour changes end the run, and every thread colour is turned into a
// palette index through a table of eight colours.
//
// Records the reader cannot take do not stop it: it counts records with an
// invalid control code and notes a file cut inside a record or without the
// end record, and hands these findings to its caller after the parse
// (getInvalidRecordCount, getWarning ...) instead of showing anything itself.
#pragma once

#include <cstddef>

#include "platform/cstring.h"
#include "platform/types.h"
#include "shapecore/model/root_compound.h"

class CKPoint;
class CKPath;

class CKDstParser : public CKParser {
public:
    static constexpr int HEADER_SIZE = 512;
    static constexpr int RECORD_SIZE = 3;
    static constexpr int COLOR_COUNT = 8;
    // Paths whose segments are all shorter than this (squared) are dropped.
    static constexpr double DEGENERATE_TOLERANCE = 0.00005;

    // Control bytes that are not displacements.
    static constexpr unsigned char CODE_COLOR_CHANGE = 0xC3;
    static constexpr unsigned char CODE_END = 0xF3;
    static constexpr unsigned char CODE_IGNORED = 0x43;

    // What one record asks for.
    enum class RecordKind { Stitch, Jump, ColorChange, End, Ignored, Invalid };

    // Sets the colour table (white, blue, red, green, pink, yellow, a light
    // blue and a grey-brown, as 0x00BBGGRR).
    CKDstParser();
    CKDstParser(const CKDstParser& other) = default;
    CKDstParser& operator=(const CKDstParser& other) = default;
    ~CKDstParser() override = default;

    // Reads the file at path into a new root compound owned by the caller:
    // one path of lines per run of stitches, with the palette index of the
    // run's thread colour. A file that cannot be opened throws a pointer to a
    // new CKException "File does not exist." of type 2 (the catcher deletes
    // it); a read failure after opening throws the platform's
    // CFileException* with nothing left behind. Everything else gives a tree
    // (possibly empty) and the findings below. Without a palette the paths
    // get no colour index (-1).
    CKRootCompound* parse(IKColorPalette* palette, const CString& path) override;
    // The same on the bytes of a whole file held in memory.
    CKRootCompound* parseBytes(IKColorPalette* palette, const BYTE* data, size_t size);

    // Adds the record's displacement (in tenths of a millimetre, divided by
    // 10) to position; the file's y axis points up, like position's here.
    static void doStitch(unsigned char b0, unsigned char b1, unsigned char b2, CKPoint& position);
    // The kind of a record, from its control byte b2.
    static RecordKind classify(unsigned char b2);

    // Entry i (taken modulo the table size) of the colour table.
    COLORREF getColor(int index) const;

    // Findings of the last parse (reset at its start).
    // Records with a control code the reader does not know; they are skipped.
    size_t getInvalidRecordCount() const { return m_nInvalidRecords; }
    // The control byte of the first such record, -1 when there was none.
    int getFirstInvalidCode() const { return m_iFirstInvalidCode; }
    // Whether the end record was met (reading stops there).
    bool hasEndRecord() const { return m_bEndRecord; }
    // Whether the file ended inside the header (no record was read).
    bool isHeaderTruncated() const { return m_bHeaderTruncated; }
    // Bytes (1 or 2) of a record cut by the end of the file, which are
    // ignored; 0 when the records ended on a record boundary.
    int getTrailingByteCount() const { return m_iTrailingBytes; }
    // Records read (the end record included).
    size_t getRecordCount() const { return m_nRecords; }
    // One line for the caller to show about the invalid records, empty when
    // there were none: "Invalid code: %x" with the first invalid control
    // byte, followed by " (%llu records)" with their number when there were
    // several.
    CString getWarning() const;

private:
    class ByteSource;
    class FileSource;
    class MemorySource;

    CKRootCompound* read(IKColorPalette* palette, ByteSource& source);
    void resetFindings();

    COLORREF m_colors[COLOR_COUNT];

    size_t m_nInvalidRecords = 0;
    int m_iFirstInvalidCode = -1;
    bool m_bEndRecord = false;
    bool m_bHeaderTruncated = false;
    int m_iTrailingBytes = 0;
    size_t m_nRecords = 0;
};
