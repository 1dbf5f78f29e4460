// A reader of the text form that knows no classes: an object is a class name
// and a list of property=value pairs whose values are numbers (or other bare
// words), strings or nested objects. It lets the tool read and write back any
// text the libraries write, whichever classes it holds; the text comes back
// canonical (no blanks, commas between pairs, strings escaped).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shapecore/model/textable.h"

class GenericTextObject : public IKTextable {
public:
    // Deeper nesting than this is refused as damaged input, so that a text
    // made of nothing but opening objects cannot exhaust the stack.
    static constexpr int MAX_DEPTH = 400;

    struct Pair {
        enum class Kind { Word, String, Object };
        std::string name;
        Kind kind = Kind::Word;
        std::string text;  // the word as read, or the string's value (unescaped)
        std::unique_ptr<GenericTextObject> object;
    };

    explicit GenericTextObject(std::string className, int depth = 0)
        : m_className(std::move(className)), m_depth(depth)
    {
    }

    const std::string& className() const { return m_className; }
    const std::vector<Pair>& pairs() const { return m_pairs; }
    // Strings the writer had to cut to fit one token (see itWriteString).
    int cutStrings() const { return m_cutStrings; }

    void writeText(IKTextFeeder* f) override;
    // Called after the class name, as every reader: starts at "(".
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    // Reads the class name word of a top-level object; 1 with the name, 0 at
    // the end of the text (only blanks left), -10 with a message otherwise.
    static int readClassName(IKTextFeeder* f, std::string& name, char* errorBuffer);

private:
    std::string m_className;
    int m_depth;
    std::vector<Pair> m_pairs;
    int m_cutStrings = 0;
};
