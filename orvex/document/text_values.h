// Small reading steps shared by the text readers of the program's own element
// kinds: a value that must start with a given class word, and the check of a
// packed device-independent bitmap read as raw bytes.
#pragma once

#include <cstddef>

#include "shapecore/model/textable.h"

class DocTextValues : public IKTextable {
public:
    // "=" and then the word `expected`; "Missing =" or "Wrong value" (-10)
    // under className otherwise. The token buffer holds the word after it.
    static int expectClass(const char* className, const char* expected, IKTextFeeder* f, char* tok, char* err);
    // "=" and any word; its text stays in tok. "Wrong value" for another token.
    static int expectWord(const char* className, IKTextFeeder* f, char* tok, char* err);
    // Skips "(" ... ")" after a class word already read (a record the reader
    // keeps nothing of). "Missing (" or "Missing )" (-10).
    static int skipGroup(const char* className, IKTextFeeder* f, char* tok, char* err);
    // Writes "%s: %s. (%s)".
    static void report(char* err, const char* className, const char* reason, const char* tok)
    {
        itReportError(err, className, reason, tok);
    }

    // Forwarders to the protected helpers for readers that are not textable
    // themselves.
    static int getToken(IKTextFeeder* f, char* tok) { return itGetToken(f, tok); }
    static int getTokenSkipComma(IKTextFeeder* f, char* tok) { return itGetTokenSkipComma(f, tok); }
};
