// Text records for orvextool's commands: an in-memory text feeder, a record's
// text, and printing a record as its bytes and one line end.
#pragma once

#include "shapecore/model/text_feeder.h"
#include "shapecore/model/textable.h"

#include <cstdio>
#include <string>

using StringTextFeeder = CKStringTextFeeder;

inline std::string recordText(IKTextable& record)
{
    StringTextFeeder f;
    record.writeText(&f);
    return f.text();
}

// The record's text bytes followed by one line end on standard output.
inline void printRecord(IKTextable& record)
{
    const std::string text = recordText(record);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}
