/*
 * Carries speed samples between the controller's interleaved bytes, a curve of four separate
 * channels, and a file that stores one channel after another. readArmSpeedData collects the raw
 * bytes over an open connection, and splitSpeedData then turns them into channels. The file reader
 * and writer work on the split form and must agree on its layout. Failures come back as false with
 * a text for the caller to show.
 */
#include "orvex/machine/speed_curve.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/machine/controller_log.h"
#include "platform/atomic_file.h"
#include "platform/path_map.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

CKSpeedCurve splitSpeedData(const std::vector<BYTE>& data)
{
    CKSpeedCurve curve;
    // Both divisions round down: 30 bytes are 7 items and so 2 samples. Bytes 8 to 11 of each
    // 12-byte record are not used.
    const size_t n = data.size() / 4 / 3;
    for (auto& c : curve.channel)
        c.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const BYTE* s = data.data() + 12 * i;
        // Putting the value together byte by byte makes the result independent of the host's byte
        // order and alignment.
        auto u16 = [&](int at) { return static_cast<uint16_t>(s[at] | s[at + 1] << 8); };
        curve.channel[0][i] = u16(0);
        curve.channel[1][i] = u16(2);
        curve.channel[3][i] = u16(4);
        curve.channel[2][i] = u16(6);
    }
    return curve;
}

bool readArmSpeedData(CKArmCmdIO& io, CKSocketIOJobExporter* sink, std::vector<BYTE>& data, CString& error)
{
    data.clear();
    CKArmLinkPackets start(ARM_LINK_SPEED_CURVE);
    io.setReplyHandler(replySpeedCurveStart);
    if (!io.exchangeRetry(sink, start.request(), start.reply(), 1)) {
        error = io.getMessage();
        return false;
    }
    const uint32_t total = armU32(start.reply(), 12);
    if (total < 4)
        return true;
    if (total > SPEED_CURVE_MAX_BYTES) {
        error = L"Get speed curve datas failed";
        return false;
    }
    // The result is cut to whole 4-byte items, but the loop still fetches every announced byte. A
    // total of 1030 arrives as 512, 512 and 6 bytes, and the final resize drops the last 2.
    const uint32_t wanted = total / 4 * 4;
    data.reserve(wanted);
    // The start request and the chunks use different reply handlers, so the switch has to happen
    // before the first chunk is exchanged.
    io.setReplyHandler(replyAnyData);
    uint32_t received = 0;
    while (received < total) {
        CKArmLinkPackets packets(ARM_LINK_SPEED_CURVE_CHUNK);
        const std::span<BYTE> chunk = packets.reply();
        if (!io.exchangeRetry(sink, packets.request(), chunk, 1)) {
            error = io.getMessage();
            // Chunks already received are thrown away, so a failed read never hands back part of a
            // curve.
            data.clear();
            return false;
        }
        // A chunk takes at most what remains; an empty one ends the read.
        uint32_t count = std::min<uint32_t>({armU32(chunk, 8), SPEED_CURVE_CHUNK, total - received});
        if (count == 0)
            break;
        data.insert(data.end(), chunk.begin() + 12, chunk.begin() + 12 + count);
        received += count;
    }
    // Taking the smaller size matters when an empty chunk ended the loop early: resize must only
    // shorten, not pad with zeros.
    data.resize(std::min<size_t>(data.size(), wanted));
    return true;
}

bool readSpeedCurveFile(const std::wstring& path, CKSpeedCurve& curve, CString& error)
{
    std::string mapped = platform::mapPath(path);
    struct stat st {};
    if (stat(mapped.c_str(), &st) != 0) {
        error = L"File does not exist.";
        return false;
    }
    std::FILE* f = std::fopen(mapped.c_str(), "rb");
    if (f == nullptr) {
        error = speedCurveOpenFailed();
        return false;
    }
    BYTE head[4];
    bool ok = std::fread(head, 1, 4, f) == 4;
    uint32_t n = ok ? armU32(head, 0) : 0;
    // The count is checked before the buffers are sized from it, so a damaged header cannot cause
    // a huge allocation.
    if (!ok || n > SPEED_CURVE_MAX_SAMPLES) {
        std::fclose(f);
        error = speedCurveOpenFailed();
        return false;
    }
    CKSpeedCurve read;
    std::vector<BYTE> bytes(static_cast<size_t>(n) * 2);
    for (auto& c : read.channel) {
        c.resize(n);
        // A count of 0 is valid and gives four empty channels. Otherwise each channel must supply
        // its full 2n bytes; anything after the fourth is not read.
        if (n != 0 && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            ok = false;
            break;
        }
        for (uint32_t i = 0; i < n; ++i)
            c[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    std::fclose(f);
    if (!ok) {
        error = speedCurveOpenFailed();
        return false;
    }
    // The caller's curve is replaced only here, after all four channels were read, so a failure
    // leaves it as it was.
    curve = std::move(read);
    return true;
}

bool writeSpeedCurveFile(const std::wstring& path, const CKSpeedCurve& curve, CString& error)
{
    // The first channel sets the count for all four. Three samples give a file of 4 + 8 * 3 = 28
    // bytes.
    const uint32_t n = static_cast<uint32_t>(curve.samples());
    std::vector<BYTE> bytes;
    bytes.reserve(4 + 8 * static_cast<size_t>(n));
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(n >> (8 * i)));
    for (const auto& c : curve.channel)
        for (uint32_t i = 0; i < n; ++i) {
            // A channel shorter than the first is filled up with zeros and a longer one is cut,
            // because the reader expects four blocks of equal length.
            uint16_t v = i < c.size() ? c[i] : 0;
            bytes.push_back(static_cast<BYTE>(v & 0xFF));
            bytes.push_back(static_cast<BYTE>(v >> 8));
        }
    // Replaced whole: a write that fails (a full disk, a read-only file)
    // leaves the file as it was.
    const bool ok = platform::replaceFile(
        platform::mapPath(path), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!ok)
        error = createFailedText(platform::mapPath(path), errno);
    return ok;
}

CString speedCurveOpenTitle()
{
    return CString("\xB4\xF2\xBF\xAA\xCB\xD9\xB6\xC8\xC7\xFA\xCF\xDF\xCE\xC4\xBC\xFE");
}

CString speedCurveOpenFailed()
{
    return CString("\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC");
}

CString speedCurveSaveTitle()
{
    return CString("\xB1\xA3\xB4\xE6\xCB\xD9\xB6\xC8\xC7\xFA\xCF\xDF\xCE\xC4\xBC\xFE");
}
