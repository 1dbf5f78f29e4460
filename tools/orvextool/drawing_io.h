// Reading and writing the drawings that orvextool's bitmap and element
// commands work on: ".bmp" files through the program's BMP reader, ".dru"
// documents in their stored form, and any other name as plain document
// text. Message boxes shown meanwhile become lines on standard error.
#pragma once

#include <memory>
#include <string>

class CKBitmap;
class CKDoc;
class CKElement;
class CKRootCompound;
class IKColorPalette;

namespace orvextool {

// A path argument made absolute against the current folder.
std::wstring localPath(const char* arg);

// Routes message boxes to standard error (one line each) for the life of
// the object.
class MessageBoxesToStderr {
public:
    MessageBoxesToStderr();
    ~MessageBoxesToStderr();
    MessageBoxesToStderr(const MessageBoxesToStderr&) = delete;
    MessageBoxesToStderr& operator=(const MessageBoxesToStderr&) = delete;
};

// The program's settings for the length of one command, loaded from the
// program folder as start-up loads them; never written back.
class DocumentSession {
public:
    DocumentSession();
    ~DocumentSession();
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

private:
    std::shared_ptr<void> m_setting;
    void* m_previous = nullptr;
};

// A drawing read from a file: its tree and, for documents, the document's
// bitmap palette (null otherwise).
struct Drawing {
    std::shared_ptr<void> owner;            // keeps the document alive
    CKRootCompound* root = nullptr;         // not null after a successful read
    IKColorPalette* bitmapPalette = nullptr;
    CKDoc* document = nullptr;              // the document read (null for a .bmp)
    std::unique_ptr<CKRootCompound> ownRoot; // set when no document owns the root
};

// Reads the file; false with a message on standard error.
bool readDrawing(const std::wstring& path, Drawing& out);
// The first bitmap of the tree, depth first; null when there is none.
CKBitmap* firstBitmap(CKElement* element);

// Writes a document holding the root's children: ".dru" in the stored form,
// any other name as plain document text; "-" (or empty) prints the text.
// False with a message on standard error. The root keeps its children.
bool writeDocument(const std::wstring& path, CKRootCompound* root);
// Writes the document itself, its palettes with its drawing, in the forms
// above.
bool writeDocument(const std::wstring& path, CKDoc& document);
// The document text of a root's children.
std::string documentText(CKRootCompound* root);
// A BMP file: the 14-byte file header and the bitmap's block.
bool writeBmp(const std::wstring& path, const CKBitmap& bitmap);

} // namespace orvextool
