/*
 * Reads the text form as tokens, checks and converts property values, and writes string values
 * that the same tokenizer can read back. The feeder's position is the shared state: each helper
 * consumes its part and leaves the feeder at the start of the next one, putting back a character
 * that it had to look at. A reader checks for the left parenthesis, then repeats name lookup,
 * value parsing and the step over a comma, passing one token buffer along so that an error message
 * can show the last token. The class factory at the end widens class names before objects are
 * created from them.
 */
#include "shapecore/model/textable.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/cstring.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_strings.h"

namespace {

// A carriage return is not a blank here, so itGetToken answers it as TK_END with the character in
// tok.
inline bool isBlank(char c)
{
    return c == '\t' || c == '\n' || c == ' ';
}

// getChar answers 0 at the end of the text; a 0 byte inside damaged text is
// told apart by the feeder not being at its end.
inline bool atEnd(IKTextFeeder* f, char c)
{
    return c == 0 && f->isEnd();
}

// Takes an unsigned char because a plain char may be signed, and a byte of 0x81 or more would then
// compare as negative.
inline bool isGbkLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

// The character classes of the tokenizer, called here without going through
// the library's exported entries (every character of a text passes them).
inline bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether c continues a word.
inline bool isWordChar(char c)
{
    // A "-" is accepted only as the first character of a word, so 1-2 reads as the two words 1 and
    // -2.
    return isLetter(c) || isDecimalDigit(c) || c == '_' || c == '.';
}

} // namespace

// ------------------------------------------------------- character classes

bool IKTextable::itIsChar(char c)
{
    return isLetter(c);
}

bool IKTextable::itIsDigit(char c)
{
    return isDecimalDigit(c);
}

// Checks the form only, not the range. A lone "-" passes, and itToInt gives it the value 0.
bool IKTextable::itIsInt(const char* s)
{
    if (s == nullptr || *s == 0)
        return false;
    if (*s == '-')
        ++s;
    for (; *s != 0; ++s) {
        if (!isDecimalDigit(*s))
            return false;
    }
    return true;
}

// Accepts plain integers, "5.", "-.5" and even a lone "-" or "."; an exponent as in 1e5 is
// refused.
bool IKTextable::itIsFloat(const char* s)
{
    if (s == nullptr || *s == 0)
        return false;
    if (*s == '-')
        ++s;
    int points = 0;
    for (; *s != 0; ++s) {
        if (*s == '.') {
            if (++points > 1)
                return false;
        } else if (!isDecimalDigit(*s)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- skipping

void IKTextable::itSkipWhenSpace(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    for (;;) {
        const char c = f->getChar();
        if (atEnd(f, c))
            return;
        if (!isBlank(c)) {
            // The character belongs to the next token. The helpers here put back at most one
            // character before they read again.
            f->putbackChar(c);
            return;
        }
    }
}

void IKTextable::itSkipUntilSpace(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    for (;;) {
        const char c = f->getChar();
        if (atEnd(f, c))
            return;
        if (isBlank(c)) {
            f->putbackChar(c);
            return;
        }
    }
}

bool IKTextable::itSkipAfterPairedQuote(IKTextFeeder* f, char* buffer, int& count, int bufferSize)
{
    // A negative count would store in front of the buffer.
    if (count < 0)
        count = 0;
    const bool storing = buffer != nullptr && bufferSize > 0;
    auto store = [&](char c) {
        if (storing && count < bufferSize - 1)
            buffer[count] = c;
        // Counting goes on after the buffer is full, which is how the caller learns that the
        // string was too long; the limit keeps the counter from overflowing.
        if (count < INT_MAX)
            ++count;
    };
    // Each way out passes through here, so a buffer in use is terminated even when the input ends
    // inside the string.
    auto finish = [&](bool found) {
        if (storing)
            buffer[count < bufferSize - 1 ? count : bufferSize - 1] = 0;
        return found;
    };
    if (f == nullptr)
        return finish(false);
    for (;;) {
        char c = f->getChar();
        if (atEnd(f, c))
            return finish(false);
        store(c);
        // Taking the next character unexamined keeps an escaped quote from closing the string, and
        // an escaped backslash from escaping the quote after it.
        if (c == '\\') {
            c = f->getChar();
            if (atEnd(f, c))
                return finish(false);
            store(c);
        } else if (c == '"') {
            return finish(true);
        }
    }
}

bool IKTextable::itSkipAfterPairedRP(IKTextFeeder* f)
{
    if (f == nullptr)
        return false;
    // The opening parenthesis has already been read, so the count starts at 1. For the rest
    // "a=B(c=1))" it goes 1, 2, 1, 0.
    long long depth = 1;
    for (;;) {
        const char c = f->getChar();
        if (atEnd(f, c))
            return false;
        // Strings are skipped whole, so a parenthesis inside one does not change the depth.
        if (c == '"') {
            int count = 0;
            if (!itSkipAfterPairedQuote(f, nullptr, count, 0))
                return false;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return true;
        }
    }
}

// --------------------------------------------------------------- tokenizer

int IKTextable::itGetToken(IKTextFeeder* f, char* tok)
{
    // Lets a caller pass null to consume a token without seeing its text.
    char scratch[TOKEN_SIZE];
    if (tok == nullptr)
        tok = scratch;
    if (f == nullptr)
        return TK_END;
    itSkipWhenSpace(f);
    char c = f->getChar();
    if (atEnd(f, c))
        return TK_END;

    if (c == '"') {
        // The opening quote is stored here, so counting starts at 1. The token "ab" ends with
        // count 4, quotes included; a count of 255 still fits, and 256 is too long.
        tok[0] = '"';
        int count = 1;
        const bool closed = itSkipAfterPairedQuote(f, tok, count, TOKEN_SIZE);
        if (!closed)
            return TK_OPEN_STRING;
        return count > TOKEN_SIZE - 1 ? TK_TOO_LONG : TK_STRING;
    }

    int kind = TK_END;
    switch (c) {
    case '(': kind = TK_LP; break;
    case ')': kind = TK_RP; break;
    case ',': kind = TK_COMMA; break;
    case '=': kind = TK_EQUAL; break;
    default: break;
    }
    // TK_END also marks that none of the four signs matched. A character that starts no token,
    // such as ";" or "_", is consumed and answered as TK_END, but unlike at the end of input it is
    // left in tok.
    if (kind != TK_END || !(isLetter(c) || isDecimalDigit(c) || c == '-')) {
        tok[0] = c;
        tok[1] = 0;
        return kind;
    }

    // A word: letters, digits, "_" and "." after its first character. The
    // whole word is consumed even when it does not fit, so that a reader
    // that fails stops after the offending token.
    int n = 0;
    bool tooLong = false;
    tok[n++] = c;
    for (;;) {
        c = f->getChar();
        if (atEnd(f, c))
            break;
        if (!isWordChar(c)) {
            f->putbackChar(c);
            break;
        }
        // The last place is kept for the terminating zero, so 255 characters are stored and the
        // rest are dropped.
        if (n < TOKEN_SIZE - 1)
            tok[n++] = c;
        else
            tooLong = true;
    }
    tok[n] = 0;
    return tooLong ? TK_TOO_LONG : TK_WORD;
}

// Skips one comma at most. In "a=1,,b=2" the second comma is answered as TK_COMMA, which
// itParseName refuses; a comma before ")" simply leads to TK_RP.
int IKTextable::itGetTokenSkipComma(IKTextFeeder* f, char* tok)
{
    int kind = itGetToken(f, tok);
    if (kind == TK_COMMA)
        kind = itGetToken(f, tok);
    return kind;
}

// ------------------------------------------------------------ parse helpers

void IKTextable::itReportError(char* err, const char* className, const char* reason, const char* tok)
{
    if (err == nullptr)
        return;
    // The token is printed with at most TOKEN_SIZE - 1 characters, so even a
    // token buffer that never received a token is not read past its end.
    std::snprintf(err, ERROR_SIZE, "%s: %s. (%.*s)", className ? className : "", reason ? reason : "",
                  TOKEN_SIZE - 1, tok ? tok : "");
}

// Walks the list entry by entry and answers the position of the first match: with the names
// "x,y,width", the token y gives 1. Callers depend on these positions, so reordering a list means
// changing the code that uses the index. Blanks in the list are not trimmed.
int IKTextable::itParseName(const char* className, char* err, int kind, const char* tok, const char* names)
{
    if (kind != TK_WORD) {
        itReportError(err, className, "Wrong property name", tok);
        return PARSE_SYNTAX_ERROR;
    }
    if (names == nullptr || tok == nullptr)
        return PARSE_UNKNOWN_PROPERTY;
    const size_t len = std::strlen(tok);
    int index = 0;
    const char* p = names;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        const size_t n = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
        // Comparing the lengths first keeps a name from matching one that merely begins with it.
        if (n == len && std::strncmp(p, tok, n) == 0)
            return index;
        if (comma == nullptr)
            return PARSE_UNKNOWN_PROPERTY;
        p = comma + 1;
        ++index;
    }
}

// On failure tok holds the offending token. At the end of input itGetToken leaves tok alone, so
// the message then shows the token before it.
int IKTextable::itCheckLP(const char* className, IKTextFeeder* f, char* tok, char* err)
{
    if (itGetToken(f, tok) != TK_LP) {
        itReportError(err, className, "Missing (", tok);
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}

int IKTextable::itCheckEqual(const char* className, IKTextFeeder* f, char* tok, char* err)
{
    if (itGetToken(f, tok) != TK_EQUAL) {
        itReportError(err, className, "Missing =", tok);
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}

// Lets a reader step over a property it does not know without understanding its value. A string or
// word that is too long, or a string without its closing quote, is still an error here.
int IKTextable::itSkipEquAnyVal(const char* className, IKTextFeeder* f, char* tok, char* err)
{
    int r = itCheckEqual(className, f, tok, err);
    if (r < 0)
        return r;
    const int kind = itGetToken(f, tok);
    if (kind == TK_STRING)
        return PARSE_OK;
    if (kind == TK_WORD) {
        if (itIsFloat(tok))
            return PARSE_OK;
        // A class name: its parenthesised group, when one follows, is skipped
        // whole; a bare word is a complete value.
        itSkipWhenSpace(f);
        const char c = f->getChar();
        if (c == '(') {
            if (!itSkipAfterPairedRP(f)) {
                itReportError(err, className, "No right parenthesis for unknown class value", tok);
                return PARSE_SYNTAX_ERROR;
            }
        } else if (!atEnd(f, c)) {
            // This is usually the comma or ")" after a bare word, which the caller's next token
            // read needs.
            f->putbackChar(c);
        }
        return PARSE_OK;
    }
    itReportError(err, className, "Invalid unknown value", tok);
    return PARSE_SYNTAX_ERROR;
}

// The 1 answered after a skip equals the index 1 that itParseName gives for a second name, so a
// caller has to look at code itself to tell the two apart. On success tok already holds the next
// token, and the caller must go on from next instead of reading another.
int IKTextable::itSkipUnknownProp(int code, const char* className, IKTextFeeder* f, char* tok, char* err, int& next)
{
    if (code != PARSE_UNKNOWN_PROPERTY)
        return code;
    const int r = itSkipEquAnyVal(className, f, tok, err);
    if (r < 0)
        return r;
    next = itGetTokenSkipComma(f, tok);
    return PARSE_OK;
}

bool IKTextable::itToInt(const char* s, int& out)
{
    if (s == nullptr)
        return false;
    // std::from_chars finds no number in a lone "-", although itIsInt lets it pass.
    if (s[0] == '-' && s[1] == 0) {
        out = 0;
        return true;
    }
    const char* end = s + std::strlen(s);
    int value = 0;
    const auto res = std::from_chars(s, end, value);
    // The whole word must be used up. 2147483648 is out of range for a 32-bit int and is refused,
    // leaving out unchanged.
    if (res.ec != std::errc() || res.ptr != end)
        return false;
    out = value;
    return true;
}

double IKTextable::itToDouble(const char* s)
{
    if (s == nullptr)
        return 0.0;
    const char* end = s + std::strlen(s);
    double value = 0.0;
    // The fixed format reads no exponent, and the decimal point does not depend on the locale. The
    // end position is not checked, so words must pass itIsFloat first; otherwise "1.5x" would give
    // 1.5. A lone "-" or "." fails to convert and gives 0.
    const auto res = std::from_chars(s, end, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return 0.0;
    return value;
}

int IKTextable::itParseEquValInt(const char* className, IKTextFeeder* f, char* tok, char* err, int& out)
{
    int r = itCheckEqual(className, f, tok, err);
    if (r < 0)
        return r;
    int value = 0;
    // The tests run in this order so that only a complete integer word reaches the conversion; out
    // is written only after all of them have passed.
    if (itGetToken(f, tok) != TK_WORD || !itIsInt(tok) || !itToInt(tok, value)) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    out = value;
    return PARSE_OK;
}

int IKTextable::itParseEquValDouble(const char* className, IKTextFeeder* f, char* tok, char* err, double& out)
{
    int r = itCheckEqual(className, f, tok, err);
    if (r < 0)
        return r;
    if (itGetToken(f, tok) != TK_WORD || !itIsFloat(tok)) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    out = itToDouble(tok);
    return PARSE_OK;
}

int IKTextable::itParseEquValString(const char* className, IKTextFeeder* f, char* tok, char* err, std::string& out)
{
    int r = itCheckEqual(className, f, tok, err);
    if (r < 0)
        return r;
    if (itGetToken(f, tok) != TK_STRING) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    out = itDecodeString(tok);
    return PARSE_OK;
}

int IKTextable::itParseEquValString(const char* className, IKTextFeeder* f, char* tok, char* err, CString& out)
{
    int r = itCheckEqual(className, f, tok, err);
    if (r < 0)
        return r;
    if (itGetToken(f, tok) != TK_STRING) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    std::string_view inside(tok);
    // The token still carries its quotes. They are taken off before unescaping, one at each end,
    // so an escaped quote at the end of the text is kept.
    if (!inside.empty() && inside.front() == '"')
        inside.remove_prefix(1);
    if (!inside.empty() && inside.back() == '"')
        inside.remove_suffix(1);
    out = unquoteWideText(inside);
    return PARSE_OK;
}

// ----------------------------------------------------------------- strings

std::string IKTextable::itDecodeString(const char* tok)
{
    std::string out;
    if (tok == nullptr)
        return out;
    size_t len = std::strlen(tok);
    size_t i = 0;
    if (len > 0 && tok[0] == '"')
        i = 1;
    // Requiring len > i keeps a token that is a single quote from having that quote counted as
    // both the opening and the closing one.
    if (len > i && tok[len - 1] == '"')
        --len;
    out.reserve(len);
    while (i < len) {
        const char c = tok[i];
        // A backslash that is the last character has nothing to escape and is copied as it is.
        if (c == '\\' && i + 1 < len && (tok[i + 1] == '\\' || tok[i + 1] == '"')) {
            out.push_back(tok[i + 1]);
            i += 2;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

bool IKTextable::itWriteString(IKTextFeeder* f, const char* narrow)
{
    if (f == nullptr)
        return false;
    if (narrow == nullptr)
        narrow = "";
    // Room between the two quotes of a token of TOKEN_SIZE - 1 characters.
    constexpr size_t room = TOKEN_SIZE - 3;
    std::string out;
    out.reserve(TOKEN_SIZE);
    out.push_back('"');
    bool whole = true;
    const auto* p = reinterpret_cast<const unsigned char*>(narrow);
    size_t used = 0;
    while (*p != 0) {
        // A double-byte character is kept or cut as a whole.
        const size_t unit = (isGbkLead(p[0]) && p[1] != 0) ? 2 : 1;
        // Both bytes of a double-byte character are examined, since its trail byte can equal a
        // backslash. Such a character costs 3 bytes, and without the extra backslash the tokenizer
        // would take the byte after it as escaped.
        size_t cost = 0;
        for (size_t k = 0; k < unit; ++k)
            cost += (p[k] == '\\' || p[k] == '"') ? 2 : 1;
        // Stops at the first character that does not fit rather than trying shorter ones after it,
        // so the result is always a beginning of the text. With 252 bytes used, a plain letter
        // still fits and a double quote does not.
        if (used + cost > room) {
            whole = false;
            break;
        }
        for (size_t k = 0; k < unit; ++k) {
            if (p[k] == '\\' || p[k] == '"')
                out.push_back('\\');
            out.push_back(static_cast<char>(p[k]));
        }
        used += cost;
        p += unit;
    }
    out.push_back('"');
    const bool written = f->write(out.data(), static_cast<int>(out.size()));
    // A cut string has been written with its closing quote and can be read back; false then
    // reports only the loss.
    return written && whole;
}

bool IKTextable::itWriteString(IKTextFeeder* f, const CString& text)
{
    if (f == nullptr)
        return false;
    // Room between the two quotes of a token of TOKEN_SIZE - 1 characters.
    bool whole = true;
    const std::string inside = quoteWideText(text, TOKEN_SIZE - 3, whole);
    const std::string out = "\"" + inside + "\"";
    // The write comes first in the condition, so a cut text is written too.
    return f->write(out.data(), static_cast<int>(out.size())) && whole;
}

// ----------------------------------------------------------- class factory

void* IKClassFactory::create(const char* name)
{
    // Class names are plain ASCII words: widened byte by byte they are what
    // the code page's decoding gives, without its cost for every element.
    if (name != nullptr) {
        wchar_t wide[IKTextable::TOKEN_SIZE];
        size_t n = 0;
        // Stops at the end of the name, at the first byte outside ASCII, or after 255 characters.
        // Only the first case leaves name[n] at zero, apart from a name of exactly 255 characters,
        // which also fits.
        while (n < IKTextable::TOKEN_SIZE - 1 && name[n] != 0 && static_cast<unsigned char>(name[n]) < 0x80) {
            wide[n] = static_cast<wchar_t>(name[n]);
            ++n;
        }
        if (name[n] == 0)
            return create(CString(wide, static_cast<int>(n)));
    }
    // Reached when the quick widening did not cover the whole name; the conversion is then left to
    // CString.
    return create(CString(name));
}
