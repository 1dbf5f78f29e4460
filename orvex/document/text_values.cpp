/*
 * Parsing steps for values in text records. Each reads from the feeder into the caller's tok
 * buffer, stops at the first failure and returns its code, with PARSE_OK for success. expectClass
 * builds on expectWord and then tests the word left in tok.
 */
#include "orvex/document/text_values.h"

#include <cstring>

#include "shapecore/model/text_feeder.h"

int DocTextValues::expectClass(const char* className, const char* expected, IKTextFeeder* f, char* tok, char* err)
{
    const int rc = expectWord(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    // The match is exact and case-sensitive: "ckfontinfo" fails against "CKFontInfo".
    if (std::strcmp(tok, expected) != 0) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}

int DocTextValues::expectWord(const char* className, IKTextFeeder* f, char* tok, char* err)
{
    const int rc = itCheckEqual(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    if (itGetToken(f, tok) != TK_WORD) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}

int DocTextValues::skipGroup(const char* className, IKTextFeeder* f, char* tok, char* err)
{
    const int rc = itCheckLP(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    // Must follow itCheckLP, since the parenthesis accepted there is the one to be paired.
    if (!itSkipAfterPairedRP(f)) {
        itReportError(err, className, "Missing )", tok);
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}
