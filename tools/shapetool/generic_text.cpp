/*
 * Parses one object of the text form into an ordered list of name and value pairs and writes that
 * list back. The caller reads the class name first, builds the object with it, then lets fromText
 * consume everything from "(" to the matching ")". Nested objects recurse through the same two
 * methods, one level deeper each time. Pairs stay in reading order and repeated names are kept, so
 * writing changes neither.
 */
#include "tools/shapetool/generic_text.h"

#include "shapecore/model/text_feeder.h"

int GenericTextObject::readClassName(IKTextFeeder* f, std::string& name, char* errorBuffer)
{
    char tok[TOKEN_SIZE] = "";
    const int kind = itGetToken(f, tok);
    if (kind == TK_END && f->isEnd())
        return 0;
    if (kind != TK_WORD || itIsFloat(tok)) {
        itReportError(errorBuffer, "text", "Missing class name", tok);
        return PARSE_SYNTAX_ERROR;
    }
    name = tok;
    return PARSE_OK;
}

int GenericTextObject::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    const char* cls = m_className.c_str();
    char tok[TOKEN_SIZE] = "";
    int r = itCheckLP(cls, f, tok, err);
    if (r < 0)
        return r;
    int kind = itGetToken(f, tok);
    while (kind != TK_RP) {
        if (kind != TK_WORD) {
            itReportError(err, cls, "Wrong property name", tok);
            return PARSE_SYNTAX_ERROR;
        }
        Pair pair;
        pair.name = tok;
        r = itCheckEqual(cls, f, tok, err);
        if (r < 0)
            return r;
        const int valueKind = itGetToken(f, tok);
        if (valueKind == TK_STRING) {
            pair.kind = Pair::Kind::String;
            // Held unescaped; writeText escapes it again through itWriteString.
            pair.text = itDecodeString(tok);
        } else if (valueKind == TK_WORD) {
            pair.text = tok;
            bool nested = false;
            if (!itIsFloat(tok)) {
                // A word followed by "(" is a nested object's class name.
                itSkipWhenSpace(f);
                const char c = f->getChar();
                // The peeked character goes back because the nested fromText expects to read "("
                // itself; at the end of the text there is nothing to return.
                if (c != 0 || !f->isEnd())
                    f->putbackChar(c);
                nested = c == '(';
            }
            if (nested) {
                // With the top object at depth 0 and a limit of 400, depths 0 to 399 are accepted
                // and a child of depth 399 is refused.
                if (m_depth + 1 >= MAX_DEPTH) {
                    itReportError(err, cls, "Objects nested too deeply", tok);
                    return PARSE_SYNTAX_ERROR;
                }
                pair.kind = Pair::Kind::Object;
                pair.object = std::make_unique<GenericTextObject>(pair.text, m_depth + 1);
                r = pair.object->fromText(f, err, factory);
                if (r < 0)
                    return r;
                // The nested object now carries the class name and writes it itself.
                pair.text.clear();
            }
        } else {
            itReportError(err, cls, "Wrong value", tok);
            return PARSE_SYNTAX_ERROR;
        }
        // Reached only by a complete pair, so an error leaves just the pairs before it.
        m_pairs.push_back(std::move(pair));
        kind = itGetTokenSkipComma(f, tok);
    }
    return PARSE_OK;
}

void GenericTextObject::writeText(IKTextFeeder* f)
{
    // Restarted on every write, so repeated writes don't add up.
    m_cutStrings = 0;
    f->write(m_className.c_str());
    f->write("(");
    bool first = true;
    for (Pair& pair : m_pairs) {
        if (!first)
            f->write(",");
        first = false;
        f->write(pair.name.c_str());
        f->write("=");
        switch (pair.kind) {
        case Pair::Kind::Word:
            f->write(pair.text.c_str());
            break;
        case Pair::Kind::String:
            if (!itWriteString(f, pair.text.c_str()))
                ++m_cutStrings;
            break;
        case Pair::Kind::Object:
            pair.object->writeText(f);
            // Read after the child's write, which sets its total: one cut here and two in the
            // child give 3.
            m_cutStrings += pair.object->cutStrings();
            break;
        }
    }
    f->write(")");
}
