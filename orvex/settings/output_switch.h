// The Debug menu's "Output To File" switch: one flag for the whole program.
// The window code toggles it; the job compilers and the controller panels
// read it (requests written to a file instead of sent, engraving records
// added to the document).
#pragma once

bool isOutputToFile();
void setOutputToFile(bool on);

// The Debug menu's "Trace" switch: Download also draws the job into the view
// while it is compiled and sent.
bool isTraceOn();
void setTraceOn(bool on);
