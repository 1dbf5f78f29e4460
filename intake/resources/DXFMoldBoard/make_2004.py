#!/usr/bin/env python3
"""Writes 2004.dxf, the template drawing the DXF writer copies.

A DXF 2004 drawing (AC1018) with CR LF line ends and nothing drawn: the
header, the tables every reader expects (one VPORT entry, layer "0", the
standard line types, text and dimension style), the two layout blocks,
an empty ENTITIES section and the object dictionaries of the two layouts.

Rules the writer relies on:
  - every handle of the template lies below 0x87 (the writer numbers its
    entities from 0x87 on and sets $HANDSEED and the VPORT entry itself);
  - "1F" is the *Model_Space block record, the owner of the entities;
  - $HANDSEED holds its value under group 5, $VERSIONGUID under group 2;
  - the file ends with the line "EOF".

Run it from anywhere: python3 make_2004.py [OUT]
"""
import os
import sys

groups = []


def g(code, value):
    groups.append((code, value))


def record(name, handle, owner, *subclasses, handle_code=5, reactors=None):
    g(0, name)
    g(handle_code, handle)
    if reactors:
        g(102, "{ACAD_REACTORS")
        g(330, reactors)
        g(102, "}")
    g(330, owner)
    for s in subclasses:
        g(100, s)


def point(code, x, y, z=None):
    g(code, x)
    g(code + 10, y)
    if z is not None:
        g(code + 20, z)


def section(name):
    g(0, "SECTION")
    g(2, name)


def endsec():
    g(0, "ENDSEC")


def table(name, handle, count, extra=None):
    g(0, "TABLE")
    g(2, name)
    g(5, handle)
    g(330, "0")
    g(100, "AcDbSymbolTable")
    g(70, count)
    if extra:
        g(100, extra)


def endtab():
    g(0, "ENDTAB")


# Handles (hexadecimal), all below 87.
H = dict(
    BLOCK_RECORD="1", LAYER="2", STYLE="3", LTYPE="5", VIEW="6", UCS="7", VPORT="8", APPID="9",
    DIMSTYLE="A", ROOT="C", GROUPS="D", PLOTSTYLES="E", NORMAL="F", LAYER0="10", STANDARD_STYLE="11",
    APPID_ACAD="12", BYBLOCK="14", BYLAYER="15", CONTINUOUS="16", MLINESTYLES="17", MLINE_STANDARD="18",
    LAYOUTS="1A", PAPER_RECORD="1B", PAPER_BLOCK="1C", PAPER_END="1D", PAPER_LAYOUT="1E",
    MODEL_RECORD="1F", MODEL_BLOCK="20", MODEL_END="21", MODEL_LAYOUT="22", DIM_STANDARD="27",
    VPORT_ACTIVE="29",
)
SEED = "87"

# HEADER
section("HEADER")
for name, code, value in [
    ("$ACADVER", 1, "AC1018"),
    ("$ACADMAINTVER", 70, "0"),
    ("$DWGCODEPAGE", 3, "ANSI_936"),
]:
    g(9, name)
    g(code, value)
g(9, "$INSBASE")
point(10, "0.0", "0.0", "0.0")
g(9, "$EXTMIN")
point(10, "0.0", "0.0", "0.0")
g(9, "$EXTMAX")
point(10, "0.0", "0.0", "0.0")
g(9, "$LIMMIN")
point(10, "0.0", "0.0")
g(9, "$LIMMAX")
point(10, "420.0", "297.0")
for name, code, value in [
    ("$LTSCALE", 40, "1.0"),
    ("$CLAYER", 8, "0"),
    ("$CELTYPE", 6, "ByLayer"),
    ("$CECOLOR", 62, "256"),
    ("$TEXTSTYLE", 7, "Standard"),
    ("$DIMSTYLE", 2, "Standard"),
    ("$INSUNITS", 70, "4"),
    ("$MEASUREMENT", 70, "1"),
    ("$HANDSEED", 5, SEED),
    ("$VERSIONGUID", 2, "{0-0-0-0000000000000000}"),
]:
    g(9, name)
    g(code, value)
endsec()

section("CLASSES")
endsec()

# TABLES
section("TABLES")
table("VPORT", H["VPORT"], 1)
record("VPORT", H["VPORT_ACTIVE"], H["VPORT"], "AcDbSymbolTableRecord", "AcDbViewportTableRecord")
g(2, "*Active")
g(70, 0)
point(10, "0.0", "0.0")
point(11, "1.0", "1.0")
point(12, "210.0", "148.5")
point(13, "0.0", "0.0")
point(14, "10.0", "10.0")
point(15, "10.0", "10.0")
point(16, "0.0", "0.0", "1.0")
point(17, "0.0", "0.0", "0.0")
for code, value in [(40, "297.0"), (41, "1.5"), (42, "50.0"), (43, "0.0"), (44, "0.0"), (50, "0.0"),
                    (51, "0.0"), (71, 0), (72, 100), (73, 1), (74, 3), (75, 0), (76, 0), (77, 0), (78, 0),
                    (281, 0), (65, 1)]:
    g(code, value)
point(110, "0.0", "0.0", "0.0")
point(111, "1.0", "0.0", "0.0")
point(112, "0.0", "1.0", "0.0")
g(79, 0)
g(146, "0.0")
endtab()

table("LTYPE", H["LTYPE"], 3)
for handle, name in [(H["BYBLOCK"], "ByBlock"), (H["BYLAYER"], "ByLayer"), (H["CONTINUOUS"], "Continuous")]:
    record("LTYPE", handle, H["LTYPE"], "AcDbSymbolTableRecord", "AcDbLinetypeTableRecord")
    g(2, name)
    g(70, 0)
    g(3, "Solid line" if name == "Continuous" else "")
    g(72, 65)
    g(73, 0)
    g(40, "0.0")
endtab()

table("LAYER", H["LAYER"], 1)
record("LAYER", H["LAYER0"], H["LAYER"], "AcDbSymbolTableRecord", "AcDbLayerTableRecord")
g(2, "0")
g(70, 0)
g(62, 7)
g(6, "Continuous")
g(370, -3)
g(390, H["NORMAL"])
endtab()

table("STYLE", H["STYLE"], 1)
record("STYLE", H["STANDARD_STYLE"], H["STYLE"], "AcDbSymbolTableRecord", "AcDbTextStyleTableRecord")
g(2, "Standard")
g(70, 0)
g(40, "0.0")
g(41, "1.0")
g(50, "0.0")
g(71, 0)
g(42, "2.5")
g(3, "txt")
g(4, "")
endtab()

table("VIEW", H["VIEW"], 0)
endtab()
table("UCS", H["UCS"], 0)
endtab()

table("APPID", H["APPID"], 1)
record("APPID", H["APPID_ACAD"], H["APPID"], "AcDbSymbolTableRecord", "AcDbRegAppTableRecord")
g(2, "ACAD")
g(70, 0)
endtab()

table("DIMSTYLE", H["DIMSTYLE"], 1, extra="AcDbDimStyleTable")
g(71, 0)
record("DIMSTYLE", H["DIM_STANDARD"], H["DIMSTYLE"], "AcDbSymbolTableRecord", "AcDbDimStyleTableRecord",
       handle_code=105)
g(2, "Standard")
g(70, 0)
endtab()

table("BLOCK_RECORD", H["BLOCK_RECORD"], 2)
for handle, name, layout in [(H["MODEL_RECORD"], "*Model_Space", H["MODEL_LAYOUT"]),
                             (H["PAPER_RECORD"], "*Paper_Space", H["PAPER_LAYOUT"])]:
    record("BLOCK_RECORD", handle, H["BLOCK_RECORD"], "AcDbSymbolTableRecord", "AcDbBlockTableRecord")
    g(2, name)
    g(340, layout)
    g(70, 0)
    g(280, 1)
    g(281, 0)
endtab()
endsec()

# BLOCKS: the two layout blocks.
section("BLOCKS")
for begin, end, owner, name, paper in [(H["MODEL_BLOCK"], H["MODEL_END"], H["MODEL_RECORD"], "*Model_Space", False),
                                       (H["PAPER_BLOCK"], H["PAPER_END"], H["PAPER_RECORD"], "*Paper_Space", True)]:
    record("BLOCK", begin, owner, "AcDbEntity")
    if paper:
        g(67, 1)
    g(8, "0")
    g(100, "AcDbBlockBegin")
    g(2, name)
    g(70, 0)
    point(10, "0.0", "0.0", "0.0")
    g(3, name)
    g(1, "")
    record("ENDBLK", end, owner, "AcDbEntity")
    if paper:
        g(67, 1)
    g(8, "0")
    g(100, "AcDbBlockEnd")
endsec()

section("ENTITIES")
endsec()

# OBJECTS: the root dictionary, groups, layouts, plot styles, multi-line styles.
section("OBJECTS")
record("DICTIONARY", H["ROOT"], "0", "AcDbDictionary")
g(281, 1)
for name, handle in [("ACAD_GROUP", H["GROUPS"]), ("ACAD_LAYOUT", H["LAYOUTS"]),
                     ("ACAD_MLINESTYLE", H["MLINESTYLES"]), ("ACAD_PLOTSTYLENAME", H["PLOTSTYLES"])]:
    g(3, name)
    g(350, handle)
record("DICTIONARY", H["GROUPS"], H["ROOT"], "AcDbDictionary", reactors=H["ROOT"])
g(281, 1)
record("DICTIONARY", H["LAYOUTS"], H["ROOT"], "AcDbDictionary", reactors=H["ROOT"])
g(281, 1)
g(3, "Layout1")
g(350, H["PAPER_LAYOUT"])
g(3, "Model")
g(350, H["MODEL_LAYOUT"])
record("DICTIONARY", H["MLINESTYLES"], H["ROOT"], "AcDbDictionary", reactors=H["ROOT"])
g(281, 1)
g(3, "Standard")
g(350, H["MLINE_STANDARD"])
record("ACDBDICTIONARYWDFLT", H["PLOTSTYLES"], H["ROOT"], "AcDbDictionary", reactors=H["ROOT"])
g(281, 1)
g(3, "Normal")
g(350, H["NORMAL"])
g(100, "AcDbDictionaryWithDefault")
g(340, H["NORMAL"])
record("ACDBPLACEHOLDER", H["NORMAL"], H["PLOTSTYLES"], reactors=H["PLOTSTYLES"])
record("MLINESTYLE", H["MLINE_STANDARD"], H["MLINESTYLES"], "AcDbMlineStyle", reactors=H["MLINESTYLES"])
g(2, "Standard")
g(70, 0)
g(3, "")
g(62, 256)
g(51, "90.0")
g(52, "90.0")
g(71, 2)
for offset in ("0.5", "-0.5"):
    g(49, offset)
    g(62, 256)
    g(6, "BYLAYER")
for handle, record_handle, name, flags, tab in [(H["MODEL_LAYOUT"], H["MODEL_RECORD"], "Model", 1, 0),
                                               (H["PAPER_LAYOUT"], H["PAPER_RECORD"], "Layout1", 0, 1)]:
    record("LAYOUT", handle, H["LAYOUTS"], "AcDbPlotSettings", reactors=H["LAYOUTS"])
    g(1, "")
    g(2, "none_device")
    g(4, "")
    g(6, "")
    for code in (40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 140, 141):
        g(code, "0.0")
    g(142, "1.0")
    g(143, "1.0")
    g(70, 1712 if flags else 688)
    g(72, 1)
    g(73, 0)
    g(74, 5)
    g(7, "")
    g(75, 0)
    g(147, "1.0")
    g(148, "0.0")
    g(149, "0.0")
    g(100, "AcDbLayout")
    g(1, name)
    g(70, flags)
    g(71, tab)
    point(10, "0.0", "0.0")
    point(11, "420.0", "297.0")
    point(12, "0.0", "0.0", "0.0")
    point(14, "0.0", "0.0", "0.0")
    point(15, "0.0", "0.0", "0.0")
    g(146, "0.0")
    point(13, "0.0", "0.0", "0.0")
    point(16, "1.0", "0.0", "0.0")
    point(17, "0.0", "1.0", "0.0")
    g(76, 0)
    g(330, record_handle)
endsec()
g(0, "EOF")

# Every handle below the first one the writer gives out.
assert all(int(v, 16) < int(SEED, 16) for v in H.values())

text = "".join("%3d\r\n%s\r\n" % (code, value) for code, value in groups)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "2004.dxf")
with open(out, "wb") as f:
    f.write(text.encode("ascii"))
