// CKDstFileParser: the library's reader of embroidery stitch files (".dst"),
// a thin reader over the geometry library's CKDstParser, so that there is
// one decoder. What the decoder counted goes to the operator: one message
// box with its warning when it skipped records with an invalid control code.
// A file that ends without its end record, or inside a record, keeps what
// was read and invents nothing.
#pragma once

#include "shapecore/model/dst_parser.h"

class CKDstFileParser : public CKParser {
public:
    // A file that cannot be opened throws a pointer to a new CKException
    // "File does not exist." of type 2.
    CKRootCompound* parse(IKColorPalette* palette, const CString& path) override;
};
