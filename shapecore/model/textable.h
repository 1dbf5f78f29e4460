// The text form: every object with a text form writes itself as its class
// name followed by a parenthesised list of property=value pairs, nested
// objects written the same way, and reads itself back through the tokenizer
// and parse helpers below.
//
// Grammar (writers emit no blanks; readers skip tab, line feed and space
// between tokens, but not carriage return):
//   object = class-name-word "(" [pair {[","] pair} [","]] ")"
//   pair   = property-name-word "=" value
//   value  = number word | string | nested object
// A word starts with a letter, a digit or "-" and goes on with letters,
// digits, "_" and ".". Strings stand between double quotes; the writer puts a
// backslash before every backslash and double quote (itWriteString), the
// reader turns \\ and \" back and keeps any other backslash as it is.
//
// A reader (fromText) is called after its caller has read the class name and
// starts at "(". It returns 1 on success, -10 for a syntax error with a
// message "<class>: <reason>. (<last token>)" in the caller's error buffer,
// and the name lookup answers -12 for a property the class does not know
// (readers skip such a property). Token buffers hold TOKEN_SIZE characters
// and error buffers ERROR_SIZE; nothing is ever written past either: a word
// or string longer than 255 characters is a token of its own kind
// (TK_TOO_LONG) that every parse helper rejects with its usual message.
#pragma once

#include <string>

class CString;
class IKTextFeeder;
class IKClassFactory;

class IKTextable {
public:
    // Token buffers: 255 characters and the terminating zero.
    static constexpr int TOKEN_SIZE = 256;
    // Error buffers: room for any message the helpers write.
    static constexpr int ERROR_SIZE = 512;

    // Token kinds answered by itGetToken.
    enum TokenKind {
        TK_END = 0,         // end of input, or a character that starts no other token
        TK_OPEN_STRING = 1, // a string whose closing quote is missing
        TK_WORD = 2,
        TK_STRING = 3,      // a complete string, quotes and backslashes as written
        TK_TOO_LONG = 4,    // a word or complete string longer than 255 characters
        TK_LP = 11,
        TK_RP = 12,
        TK_COMMA = 13,
        TK_EQUAL = 14,
    };

    // Return codes of the readers and parse helpers.
    enum ParseResult {
        PARSE_OK = 1,
        PARSE_SYNTAX_ERROR = -10,
        PARSE_UNKNOWN_PROPERTY = -12,
    };

    virtual void writeText(IKTextFeeder* f) = 0;
    // errorBuffer must hold ERROR_SIZE characters.
    virtual int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) = 0;
    virtual ~IKTextable() = default;

    // Writes text as a string value: a double quote, the text with every
    // backslash and double quote preceded by a backslash, a double quote.
    // The text is cut (never inside a double-byte character or an escape)
    // so that the whole string fits one token of 255 characters, which every
    // reader can take back; answers false when it had to cut.
    static bool itWriteString(IKTextFeeder* f, const char* narrow);
    // The same for wide text, converted to the narrow code page first.
    static bool itWriteString(IKTextFeeder* f, const CString& text);

protected:
    static bool itIsChar(char c);
    static bool itIsDigit(char c);
    static bool itIsInt(const char* s);
    static bool itIsFloat(const char* s);

    static void itSkipWhenSpace(IKTextFeeder* f);
    static void itSkipUntilSpace(IKTextFeeder* f);
    // Called after an opening quote: reads up to and including the closing
    // quote; after a backslash the next character is taken unexamined. When
    // buffer is not null the characters go to buffer[count...], at most up to
    // bufferSize - 1 with a terminating zero; count counts every character
    // read, so count > bufferSize - 1 tells that the buffer was too small.
    // False when the input ends first.
    static bool itSkipAfterPairedQuote(IKTextFeeder* f, char* buffer, int& count, int bufferSize = TOKEN_SIZE);
    // Called after "(": reads up to the matching ")", counting nested
    // parentheses and skipping strings. False when the input ends first.
    static bool itSkipAfterPairedRP(IKTextFeeder* f);

    // Reads one token into tok (TOKEN_SIZE characters, always terminated;
    // left as it was at the end of input, so readers start with an empty
    // buffer: `char tok[TOKEN_SIZE] = "";`) and answers its kind.
    static int itGetToken(IKTextFeeder* f, char* tok);
    // Reads the next token and, when it is ",", the one after it: the step
    // between two pairs of a reader.
    static int itGetTokenSkipComma(IKTextFeeder* f, char* tok);

    // Writes "%s: %s. (%s)" into err (ERROR_SIZE characters).
    static void itReportError(char* err, const char* className, const char* reason, const char* tok);
    // The 0-based position of tok in the comma-separated names; -12 (no
    // message) when absent; "Wrong property name" and -10 when kind is not a word.
    static int itParseName(const char* className, char* err, int kind, const char* tok, const char* names);
    static int itCheckLP(const char* className, IKTextFeeder* f, char* tok, char* err);
    static int itCheckEqual(const char* className, IKTextFeeder* f, char* tok, char* err);
    // Skips "=" and one value: a string, a number, or a word with an
    // optional parenthesised group.
    static int itSkipEquAnyVal(const char* className, IKTextFeeder* f, char* tok, char* err);
    // For code -12: skips the property's value, reads the next token into tok
    // (its kind into next, one "," skipped) and answers 1; any other code is
    // answered unchanged.
    static int itSkipUnknownProp(int code, const char* className, IKTextFeeder* f, char* tok, char* err, int& next);
    // "=" and an integer word (a value outside the int range is "Wrong value").
    static int itParseEquValInt(const char* className, IKTextFeeder* f, char* tok, char* err, int& out);
    // "=" and a decimal number word.
    static int itParseEquValDouble(const char* className, IKTextFeeder* f, char* tok, char* err, double& out);
    // "=" and a complete string, unescaped and converted from the narrow code page.
    static int itParseEquValString(const char* className, IKTextFeeder* f, char* tok, char* err, CString& out);
    // The same, keeping the narrow bytes.
    static int itParseEquValString(const char* className, IKTextFeeder* f, char* tok, char* err, std::string& out);

    // The value of a complete-string token: the text between the quotes with
    // \\ and \" turned back into \ and ".
    static std::string itDecodeString(const char* tok);
    // Number conversions of words that passed itIsInt / itIsFloat, in the C
    // locale; a lone "-" or "." is 0. False for an int out of range.
    static bool itToInt(const char* s, int& out);
    static double itToDouble(const char* s);
};

// Creation of objects by class name while a list is read. Classes deriving
// from it and overriding create(const CString&) add
// `using IKClassFactory::create;` to keep the narrow form visible.
class IKClassFactory {
public:
    // Converts the narrow name and calls create(const CString&).
    virtual void* create(const char* name);
    // A new object of that class (the caller owns it), or null.
    virtual void* create(const CString& name) = 0;
    virtual ~IKClassFactory() = default;
};
