/*
 * Stores one image as tiles in a file and moves any rectangle of it between that file and memory.
 * Opening reads the header, palette and tile table into a handle; the rectangle calls then walk
 * the tiles that meet the rectangle and transfer whole stored rows through a buffer, cutting out
 * or patching in the wanted columns. Creating a file lays out the table first and then writes the
 * tiles in the same order. The band cache is such a handle hung on a bitmap, with a window and a
 * band buffer added. Calls on one handle share its file position, so they must not interleave.
 */
#include "shapecore/vectorize/swap_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "shapecore/vectorize/bitmap.h"

namespace {

// Shared by all handles and not cleared on success, so it means something only right after a
// failed system call or an early end of file.
int g_swapErrno = 0;

// Call this before any clean-up, because a later close or delete may change errno.
GeoStatus fileError()
{
    g_swapErrno = errno;
    return GEO_FILE_ERROR;
}

// Puts the value together byte by byte, lowest first, so neither alignment nor the byte order of
// the machine matters: 00 01 00 00 gives 256. The bytes are widened to unsigned first, which keeps
// the shift by 24 out of a sign bit.
int32_t i32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
                                | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Gives 0 to 65535. Callers cast to int16_t where a field is signed, so FF FF becomes -1 there.
int32_t u16(const uint8_t* p) { return static_cast<int32_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A write may take fewer bytes than asked, so the loop goes on from where the last one stopped.
GeoStatus writeExact(const void* buffer, int fd, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as a failure too; going on would loop without progress.
        if (n <= 0)
            return fileError();
        p += n;
        size -= static_cast<size_t>(n);
    }
    return GEO_OK;
}

bool seekTo(int fd, int64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == offset; }

// The byte span of columns left .. right-1 at `bits` per pixel.
int64_t spanBytes(int bits, int32_t left, int32_t right)
{
    // The byte of the last pixel, plus the bytes one pixel takes, minus the byte of the first
    // pixel. At 24 bits columns 2 to 4 give 12 + 3 - 6 = 9; at 1 bit columns 0 to 9 give 1 + 1 - 0
    // = 2.
    return ((static_cast<int64_t>(bits) * (right - 1)) >> 3) + ((bits + 7) >> 3)
        - ((static_cast<int64_t>(bits) * left) >> 3);
}

// The part of a rectangle inside one tile, in image pixels with right and bottom exclusive.
struct Isect {
    int32_t left, top, right, bottom;
};

// Since right and bottom are exclusive, areas that merely share an edge do not meet. The output is
// written even when the answer is false.
bool intersect(const GeoSwapTile& t, const int32_t r[4], Isect& out)
{
    out = {std::max(t.left, r[0]), std::max(t.top, r[1]), std::min(t.right, r[2]), std::min(t.bottom, r[3])};
    return out.left < out.right && out.top < out.bottom;
}

// Walks the tiles met by the rectangle band by band of tiles; `visit`
// receives the tile index and the intersection.
template <typename Visit>
GeoStatus walkTiles(GeoSwapFile* h, const int32_t rect[4], Visit visit)
{
    const int64_t total = static_cast<int64_t>(h->columns) * h->rows;
    // First and last tile of the top band met by the rectangle. With 4 columns and the rectangle
    // 300, 10, 600, 700 these are tiles 1 and 2; the next bands are 5 and 6, then 9 and 10, and
    // the walk ends at tile 13, whose top 768 is past 700. The right edge is exclusive, hence the
    // - 1: a right of 512 still ends in column 1.
    int64_t first = static_cast<int64_t>(rect[1] / GEO_SWAP_TILE) * h->columns + rect[0] / GEO_SWAP_TILE;
    int64_t last = static_cast<int64_t>(rect[1] / GEO_SWAP_TILE) * h->columns + (rect[2] - 1) / GEO_SWAP_TILE;
    // Relies on the row-major order of the table: the top of the first tile stands for its whole
    // band.
    while (first < total && h->tiles[static_cast<size_t>(first)].top < rect[3]) {
        for (int64_t t = first; t <= last && t < total; ++t) {
            Isect is{};
            if (!intersect(h->tiles[static_cast<size_t>(t)], rect, is))
                continue;
            // The first failure ends the walk; tiles visited before it keep what was done to them.
            const GeoStatus st = visit(static_cast<int32_t>(t), is);
            if (geoFailed(st))
                return st;
        }
        first += h->columns;
        last += h->columns;
    }
    return GEO_OK;
}

// Right and bottom are not compared with the image size: the part of a rectangle outside the image
// meets no tile, and a read leaves the caller's data there untouched. The tile list must not be
// empty because geoSwapFileReadRect looks at the first tile.
bool validRect(const GeoSwapFile* h, const int32_t rect[4])
{
    return h != nullptr && h->fd >= 0 && rect[0] >= 0 && rect[1] >= 0 && rect[0] < rect[2] && rect[1] < rect[3]
        && !h->tiles.empty();
}

} // namespace

int geoSwapFileErrno() { return g_swapErrno; }

int32_t geoSwapRowBytes(int32_t width, int bits)
{
    // Rounds the bits up to a multiple of 4 bytes. Ten pixels at 24 bits need 30 bytes: (240 + 31)
    // >> 3 is 33, and clearing the low two bits gives 32.
    return static_cast<int32_t>(((static_cast<int64_t>(width) * bits + 31) >> 3) & ~int64_t{3});
}

GeoStatus geoReadExact(void* buffer, int fd, size_t size)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fileError();
        // The end of the file is no system error and leaves errno alone, so an error number is
        // supplied by hand.
        if (n == 0) {
            g_swapErrno = EIO; // the file ended early
            return GEO_FILE_ERROR;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return GEO_OK;
}

void geoSwapFileClose(GeoSwapFile*& handle)
{
    if (handle == nullptr)
        return;
    // The descriptor is still -1 when the open itself failed, so a half-built handle can be closed
    // here as well.
    if (handle->fd >= 0)
        ::close(handle->fd);
    delete handle;
    handle = nullptr;
}

GeoStatus geoSwapFileOpen(const std::string& path, GeoSwapFile** handle)
{
    if (handle == nullptr)
        return GEO_BAD_ARG;
    *handle = nullptr;
    GeoSwapFile* h = new (std::nothrow) GeoSwapFile;
    if (h == nullptr)
        return GEO_NO_MEMORY;
    h->fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (h->fd < 0) {
        // The error number is saved before the handle is freed.
        const GeoStatus st = fileError();
        geoSwapFileClose(h);
        return st;
    }
    GeoStatus st = geoReadExact(h->header, h->fd, 40);
    // Just the word at offset 4 is tested; the one at offset 2 is not looked at.
    if (!geoFailed(st) && u16(h->header + 4) != GEO_SWAP_MAGIC)
        st = GEO_FILE_ERROR;
    // These fields are decoded even after a failed read, which is harmless because the header
    // starts as zeros and each later step tests the status first.
    const int32_t entries = static_cast<int16_t>(u16(h->header + 28));
    h->bitsPerPixel = static_cast<int16_t>(u16(h->header + 18));
    h->columns = u16(h->header + 30);
    // Read as signed, so a count above 32767 turns negative and is refused below, while columns
    // may go up to 65535.
    h->rows = static_cast<int16_t>(u16(h->header + 32));
    if (!geoFailed(st) && (entries < 0 || h->rows < 0
                           || (h->bitsPerPixel != 1 && h->bitsPerPixel != 4 && h->bitsPerPixel != 8
                               && h->bitsPerPixel != 24)))
        st = GEO_FILE_ERROR;
    try {
        if (!geoFailed(st) && entries > 0) {
            h->palette.resize(static_cast<size_t>(entries) * 4);
            st = geoReadExact(h->palette.data(), h->fd, h->palette.size());
        }
        if (!geoFailed(st)) {
            // The grid size comes from the file and may ask for a huge table; a refused allocation
            // ends as GEO_NO_MEMORY.
            const size_t count = static_cast<size_t>(h->columns) * static_cast<size_t>(h->rows);
            std::vector<uint8_t> table(count * 32);
            st = geoReadExact(table.data(), h->fd, table.size());
            h->tiles.resize(count);
            for (size_t i = 0; i < count && !geoFailed(st); ++i) {
                const uint8_t* e = table.data() + 32 * i;
                GeoSwapTile& t = h->tiles[i];
                // The braces fill the members in their declared order, so reordering GeoSwapTile
                // would mix up the fields. Bytes 20 to 23 of the entry are skipped.
                t = {i32(e), i32(e + 4), i32(e + 8), i32(e + 12), i32(e + 16), i32(e + 24), i32(e + 28)};
                // A table that does not describe its own tiles is refused.
                if (t.offset < 0 || t.left < 0 || t.top < 0 || t.right <= t.left || t.bottom <= t.top
                    || t.rows != t.bottom - t.top || t.rowBytes < spanBytes(h->bitsPerPixel, 0, t.right - t.left))
                    st = GEO_FILE_ERROR;
            }
        }
    } catch (const std::bad_alloc&) {
        st = GEO_NO_MEMORY;
    }
    // Failures after the file was opened end here, so the caller's handle stays null and the
    // descriptor is closed.
    if (geoFailed(st)) {
        geoSwapFileClose(h);
        return st;
    }
    *handle = h;
    return GEO_OK;
}

namespace {

// Checks rows first .. first+count-1 of a tile and seeks the file to the
// lowest of them (tiles store their rows bottom-up); the byte count to move
// goes to `bytes`.
GeoStatus seekTileRows(int32_t tile, GeoSwapFile* handle, int32_t first, int32_t count, size_t* bytes)
{
    if (handle == nullptr || tile < 0 || static_cast<size_t>(tile) >= handle->tiles.size())
        return GEO_BAD_ARG;
    const GeoSwapTile& t = handle->tiles[static_cast<size_t>(tile)];
    if (first < 0 || count < 0 || first + count > t.rows)
        return GEO_BAD_ARG;
    // Rows lie bottom-up, so the rows below the wanted ones come first in the file. In a tile of
    // 256 rows, first 10 and count 20 skip 256 - 10 - 20 = 226 stored rows; the next one is tile
    // row 29, the lowest wanted.
    const int64_t at = t.offset + static_cast<int64_t>(t.rows - first - count) * t.rowBytes;
    if (!seekTo(handle->fd, at))
        return fileError();
    *bytes = static_cast<size_t>(count) * static_cast<size_t>(t.rowBytes);
    return GEO_OK;
}

} // namespace

// The buffer must hold count times the tile's rowBytes, padding included.
GeoStatus geoSwapTileReadRows(int32_t tile, GeoSwapFile* handle, int32_t first, int32_t count, uint8_t* buffer)
{
    size_t bytes = 0;
    const GeoStatus status = seekTileRows(tile, handle, first, count, &bytes);
    return status != GEO_OK ? status : geoReadExact(buffer, handle->fd, bytes);
}

// Replaces whole stored rows, so the buffer must hold full rows and not just the changed columns.
GeoStatus geoSwapTileWriteRows(int32_t tile, GeoSwapFile* handle, int32_t first, int32_t count,
                               const uint8_t* buffer)
{
    size_t bytes = 0;
    const GeoStatus status = seekTileRows(tile, handle, first, count, &bytes);
    return status != GEO_OK ? status : writeExact(buffer, handle->fd, bytes);
}

GeoStatus geoSwapFileReadRect(GeoSwapFile* handle, const int32_t rect[4], int32_t step, uint8_t* data)
{
    if (!validRect(handle, rect) || data == nullptr)
        return GEO_BAD_ARG;
    const int bits = handle->bitsPerPixel;
    std::vector<uint8_t> buffer;
    try {
        // One buffer serves all tiles. It is sized from the first tile's row length and grows
        // inside the walk if a tile needs more.
        buffer.resize(static_cast<size_t>(std::min(rect[3] - rect[1], GEO_SWAP_TILE))
                      * static_cast<size_t>(handle->tiles[0].rowBytes));
    } catch (const std::bad_alloc&) {
        return GEO_NO_MEMORY;
    }
    return walkTiles(handle, rect, [&](int32_t tile, const Isect& is) {
        const GeoSwapTile& t = handle->tiles[static_cast<size_t>(tile)];
        const int32_t count = is.bottom - is.top;
        if (static_cast<size_t>(count) * static_cast<size_t>(t.rowBytes) > buffer.size())
            buffer.resize(static_cast<size_t>(count) * static_cast<size_t>(t.rowBytes));
        const GeoStatus st = geoSwapTileReadRows(tile, handle, is.top - t.top, count, buffer.data());
        if (geoFailed(st))
            return st;
        uint8_t* dst = data + static_cast<int64_t>(step) * (rect[3] - is.bottom)
            + static_cast<int64_t>(bits) * (is.left - rect[0]) / 8;
        const uint8_t* src = buffer.data() + static_cast<int64_t>(is.left - t.left) * bits / 8;
        // Whole bytes are copied, so a right edge inside a byte brings the neighbouring pixels'
        // bits along.
        const size_t length = static_cast<size_t>(spanBytes(bits, is.left, is.right));
        // Both sides run bottom-up, so each step forward in one matches a step forward in the
        // other.
        for (int32_t r = 0; r < count; ++r) {
            std::memcpy(dst, src, length);
            src += t.rowBytes;
            dst += step;
        }
        return GEO_OK;
    });
}

GeoStatus geoSwapFileWriteRect(GeoSwapFile* handle, const int32_t rect[4], int32_t step, const uint8_t* data)
{
    if (!validRect(handle, rect) || data == nullptr)
        return GEO_BAD_ARG;
    const int bits = handle->bitsPerPixel;
    std::vector<uint8_t> buffer;
    return walkTiles(handle, rect, [&](int32_t tile, const Isect& is) {
        const GeoSwapTile& t = handle->tiles[static_cast<size_t>(tile)];
        const int32_t count = is.bottom - is.top;
        try {
            buffer.resize(static_cast<size_t>(count) * static_cast<size_t>(t.rowBytes));
        } catch (const std::bad_alloc&) {
            return GEO_NO_MEMORY;
        }
        // A tile covered only in part keeps the rest of its rows: read first.
        if (is.left != t.left || is.right != t.right) {
            // A part of the height needs no such read, because rows outside the intersection are
            // not transferred at all.
            const GeoStatus st = geoSwapTileReadRows(tile, handle, is.top - t.top, count, buffer.data());
            if (geoFailed(st))
                return st;
        }
        const uint8_t* src = data + static_cast<int64_t>(step) * (rect[3] - is.bottom)
            + static_cast<int64_t>(bits) * (is.left - rect[0]) / 8;
        uint8_t* dst = buffer.data() + static_cast<int64_t>(is.left - t.left) * bits / 8;
        const size_t length = static_cast<size_t>(spanBytes(bits, is.left, is.right));
        for (int32_t r = 0; r < count; ++r) {
            std::memcpy(dst, src, length);
            dst += t.rowBytes;
            src += step;
        }
        // Seeks again by itself, which is needed because the read above has moved the file
        // position past these rows.
        return geoSwapTileWriteRows(tile, handle, is.top - t.top, count, buffer.data());
    });
}

GeoStatus geoSwapFileCreate(const std::string& path, int16_t bits, const std::vector<uint8_t>& palette,
                            int32_t width, int32_t height, const uint8_t* rows, int32_t stride)
{
    // The palette count is stored in 16 bits and read back as signed, hence the limit of 32767
    // entries.
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || width <= 0 || height <= 0 || rows == nullptr
        || palette.size() % 4 != 0 || palette.size() / 4 > 32767)
        return GEO_BAD_ARG;
    const int32_t columns = (width + GEO_SWAP_TILE - 1) / GEO_SWAP_TILE;
    const int32_t tileRows = (height + GEO_SWAP_TILE - 1) / GEO_SWAP_TILE;
    // The limits of the header fields: columns are read back unsigned, tile rows signed.
    if (columns > 65535 || tileRows > 32767)
        return GEO_BAD_ARG;
    // Filled with zeros, so header and table bytes not set below are 0 in the file.
    std::vector<uint8_t> head(40 + palette.size() + static_cast<size_t>(columns) * tileRows * 32, 0);
    put16(head.data(), 1);
    put16(head.data() + 2, GEO_SWAP_MAGIC);
    put16(head.data() + 4, GEO_SWAP_MAGIC);
    put16(head.data() + 18, static_cast<uint32_t>(bits));
    put16(head.data() + 28, static_cast<uint32_t>(palette.size() / 4));
    put16(head.data() + 30, static_cast<uint32_t>(columns));
    put16(head.data() + 32, static_cast<uint32_t>(tileRows));
    std::copy(palette.begin(), palette.end(), head.begin() + 40);
    int64_t offset = static_cast<int64_t>(head.size());
    for (int32_t ty = 0; ty < tileRows; ++ty)
        for (int32_t tx = 0; tx < columns; ++tx) {
            uint8_t* e = head.data() + 40 + palette.size() + 32 * (static_cast<size_t>(ty) * columns + tx);
            const int32_t l = tx * GEO_SWAP_TILE, t = ty * GEO_SWAP_TILE;
            const int32_t r = std::min(width, l + GEO_SWAP_TILE), b = std::min(height, t + GEO_SWAP_TILE);
            // Tiles at the right edge also store rows of the full 256-pixel length; a tile 44
            // pixels wide at 8 bits still takes 256 bytes per row.
            const int32_t rowBytes = geoSwapRowBytes(GEO_SWAP_TILE, bits);
            // Offsets are stored as signed 32-bit values. The refusal comes before the file is
            // opened, so an existing file is not truncated for nothing.
            if (offset > INT32_MAX)
                return GEO_BAD_ARG;
            put32(e, static_cast<uint32_t>(offset));
            put32(e + 4, static_cast<uint32_t>(l));
            put32(e + 8, static_cast<uint32_t>(t));
            put32(e + 12, static_cast<uint32_t>(r));
            put32(e + 16, static_cast<uint32_t>(b));
            put32(e + 24, static_cast<uint32_t>(rowBytes));
            put32(e + 28, static_cast<uint32_t>(b - t));
            // The offsets assume the tiles are written in exactly this order, so this loop and the
            // writing loop must stay in step. For 300 x 300 pixels at 8 bits with 256 palette
            // entries the head takes 40 + 1024 + 4 * 32 = 1192 bytes, and the second tile starts
            // at 1192 + 65536 = 66728.
            offset += static_cast<int64_t>(rowBytes) * (b - t);
        }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fileError();
    GeoStatus st = writeExact(head.data(), fd, head.size());
    std::vector<uint8_t> row;
    for (int32_t ty = 0; ty < tileRows && !geoFailed(st); ++ty)
        for (int32_t tx = 0; tx < columns && !geoFailed(st); ++tx) {
            const int32_t l = tx * GEO_SWAP_TILE, t = ty * GEO_SWAP_TILE;
            const int32_t r = std::min(width, l + GEO_SWAP_TILE), b = std::min(height, t + GEO_SWAP_TILE);
            // Cleared once per tile, so bytes past a narrow tile's pixels are written as zeros and
            // not as leftovers of the tile before.
            row.assign(static_cast<size_t>(geoSwapRowBytes(GEO_SWAP_TILE, bits)), 0);
            // Bottom-up: the tile's bottom row first. Image row y (from the
            // top) is source line height - 1 - y.
            for (int32_t y = b - 1; y >= t && !geoFailed(st); --y) {
                // The left edge is a multiple of 256, so its byte offset is exact at 1 and 4 bits
                // too.
                const uint8_t* src = rows + static_cast<int64_t>(height - 1 - y) * stride
                    + static_cast<int64_t>(l) * bits / 8;
                std::memcpy(row.data(), src, static_cast<size_t>(spanBytes(bits, l, r)));
                st = writeExact(row.data(), fd, row.size());
            }
        }
    // Closing can report a write error that was held back, so its result counts; an earlier error
    // is kept.
    if (::close(fd) != 0 && !geoFailed(st))
        st = fileError();
    // A half-written file is removed.
    if (geoFailed(st))
        ::unlink(path.c_str());
    return st;
}

GeoStatus geoBandCacheOpen(GeoBitmap* bmp, const int32_t* window)
{
    if (bmp == nullptr)
        return GEO_BAD_ARG;
    if (bmp->pixelsInMemory != 0)
        return GEO_OK;
    // A second open does not reuse the cache: it writes back and closes the old one and reports
    // that, so the caller has to open again.
    if (bmp->bandCache != nullptr) {
        geoBandCacheClose(bmp);
        return GEO_NOT_FOUND;
    }
    GeoSwapFile* h = nullptr;
    GeoStatus st = geoSwapFileOpen(bmp->swapPath, &h);
    if (geoFailed(st))
        return st;
    h->banded = 1;
    h->state = 1;
    const int32_t whole[4] = {bmp->left, bmp->top, bmp->right, bmp->bottom};
    std::copy(window != nullptr ? window : whole, (window != nullptr ? window : whole) + 4, h->window);
    const int bits = h->bitsPerPixel;
    // The extra byte covers a last byte used in part: at 1 bit, columns 3 to 9 give 1 - 0 + 1 = 2
    // bytes. Where the right edge falls on a byte boundary it is one spare byte, as in 300 - 0 + 1
    // = 301 for 100 pixels at 24 bits.
    h->bandStride = bits * h->window[2] / 8 - bits * h->window[0] / 8 + 1;
    h->rowsPerBand = 256;
    for (;;) {
        try {
            h->band.assign(static_cast<size_t>(h->rowsPerBand) * static_cast<size_t>(h->bandStride), 0);
            break;
        } catch (const std::bad_alloc&) {
            // When memory is short the band is halved from 256 rows down to 16; if 16 are refused
            // as well, the open fails.
            if (h->rowsPerBand <= 16) {
                geoSwapFileClose(h);
                return GEO_NO_MEMORY;
            }
            h->rowsPerBand = static_cast<int16_t>(h->rowsPerBand / 2);
        }
    }
    h->bandLeft = h->window[0];
    h->bandRight = h->window[2];
    // An empty row range: opening allocates the band but reads no pixels.
    h->bandTop = h->bandBottom = -1;
    // Attached last, so a failure above leaves the bitmap without a cache.
    bmp->bandCache = h;
    return GEO_OK;
}

void geoBandCacheClose(GeoBitmap* bmp)
{
    if (bmp == nullptr || bmp->bandCache == nullptr)
        return;
    GeoSwapFile* h = bmp->bandCache;
    const int32_t* wb = h->writeBackRect;
    // Must come before the close, since it writes through the handle. The saved rows are laid out
    // with the band's stride, and the rectangle has to lie within the window's rows.
    if ((h->state & 2) != 0 && wb[3] <= h->window[3] && wb[1] >= h->window[1] && !h->writeBack.empty())
        geoSwapFileWriteRect(h, wb, h->bandStride, h->writeBack.data());
    geoSwapFileClose(h);
    // The close clears just the local pointer, so the bitmap's own must be cleared here or it
    // would point to freed memory.
    bmp->bandCache = nullptr;
}
