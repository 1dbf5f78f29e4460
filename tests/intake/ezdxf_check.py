"""Reads a DXF file with ezdxf, audits it and lists its entities.

Prints "audit errors E fixes F", "entities N" and one line per entity of
the model space: "LINE x1 y1 x2 y2" or "ARC cx cy r start end" (angles in
degrees modulo 360), three decimals. Exits 1 when the file cannot be read
or the audit finds errors.
"""
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("audit errors %d fixes %d" % (len(auditor.errors), len(auditor.fixes)))
for e in auditor.errors + auditor.fixes:
    print("  ", e)
entities = list(doc.modelspace())
print("entities %d" % len(entities))
for e in entities:
    if e.dxftype() == "LINE":
        s, t = e.dxf.start, e.dxf.end
        print("LINE %.3f %.3f %.3f %.3f" % (s.x, s.y, t.x, t.y))
    elif e.dxftype() == "ARC":
        c = e.dxf.center
        print("ARC %.3f %.3f %.3f %.3f %.3f"
              % (c.x, c.y, e.dxf.radius, e.dxf.start_angle % 360.0, e.dxf.end_angle % 360.0))
    else:
        print(e.dxftype())
sys.exit(1 if auditor.has_errors else 0)
