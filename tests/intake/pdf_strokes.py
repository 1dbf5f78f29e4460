"""Counts the stroked paths of a PDF: the "S" operators in its deflated
content streams. Prints "strokes N"."""
import re
import sys
import zlib

data = open(sys.argv[1], "rb").read()
strokes = 0
for match in re.finditer(rb"stream\r?\n(.*?)endstream", data, re.S):
    try:
        content = zlib.decompress(match.group(1))
    except zlib.error:
        continue
    strokes += len(re.findall(rb"(?m)^S$", content))
print("strokes %d" % strokes)
