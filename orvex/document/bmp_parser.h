// CKBmpParser: the program's reader of BMP files. It takes uncompressed
// pictures with the 40-byte information header (1, 2, 4, 8, 16, 24 or 32
// bits per pixel, stored either way up) and gives a root compound holding
// one CKBitmap whose image is the file's information header, colour table
// and pixel rows, bottom row first, without the 14-byte file header.
//
// Every field that decides where bytes lie is checked before anything is
// allocated: a picture whose fields make no sense is "Unrecognized bitmap
// format.", a compressed one "unsupported bitmap compression format.", and a
// file that ends before its header, table or rows do is message 63446
// "Error when reading bitmap.". Nothing larger than the file is allocated.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/cstring.h"
#include "platform/dib.h"
#include "shapecore/model/root_compound.h"

class CKBitmap;

class CKBmpParser : public CKParser {
public:
    // Where a picture's bytes come from: a file or a block of memory.
    class Source {
    public:
        virtual ~Source() = default;
        // Reads up to n bytes; answers how many were read.
        virtual size_t read(void* to, size_t n) = 0;
        virtual bool seek(uint64_t position) = 0;
        virtual uint64_t length() const = 0;
    };

    // What reading found: the image block and the picture's facts.
    struct Image {
        std::vector<BYTE> block;   // header, table, rows bottom-up
        int width = 0;
        int height = 0;
        int bits = 0;
        double widthMm = 0.0;
        double heightMm = 0.0;
    };

    // How a read ended.
    enum class Outcome { Ok, Unrecognized, Compressed, Short };

    CKBmpParser() = default;
    ~CKBmpParser() override = default;

    // A root holding one bitmap of colour index 0 (the palette is not
    // used), or null after the reader's message.
    CKRootCompound* parse(IKColorPalette* palette, const CString& path) override;
    // Reads the file into the bitmap; false after a message box (the file
    // error's own text, the format message, or 63446).
    bool loadBitmap(const CString& path, CKBitmap* bitmap);

    // The reading steps, without messages. readHeaders checks the file
    // header and the information header and reads the colour table into
    // `table`; readPixels reads the rows into the block.
    static Outcome readHeaders(Source& source, BITMAPFILEHEADER& fileHeader, BITMAPINFOHEADER& header,
                               std::vector<RGBQUAD>& table);
    static Outcome readPixels(Source& source, const BITMAPFILEHEADER& fileHeader, BITMAPINFOHEADER& header,
                              const std::vector<RGBQUAD>& table, Image& image);
    // Both steps on a whole source.
    static Outcome read(Source& source, Image& image);
    // Both steps on bytes in memory.
    static Outcome readBytes(const BYTE* data, size_t size, Image& image);
};
