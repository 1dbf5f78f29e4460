// libFuzzer target: arbitrary bytes as the motion-control step library
// ("MotionCtrl") and a device's process lists ("ProcessCtrl"), both stored
// scrambled: each text is read plain and unscrambled with the steps' class
// factory; what reads is cloned step by step, written, read again and must
// then write the same text. Any crash, overrun, endless loop or difference
// is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/process_control.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/text_feeder.h"

namespace {

struct StringSink : IKTextFeeder {
    std::string out;
    using IKTextFeeder::write;
    bool begin(bool) override { return true; }
    bool end() override { return true; }
    bool write(const char* p, int n) override
    {
        out.append(p, static_cast<size_t>(n));
        return true;
    }
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }
};

template <class Record>
std::string written(Record& record)
{
    StringSink sink;
    record.writeText(&sink);
    return sink.out;
}

// Numbers are written with three decimals: a value of about 1e252 or more
// becomes a word longer than one token, which no reader takes back.
bool hasOverlongWord(const std::string& text)
{
    size_t run = 0;
    for (char c : text) {
        const bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '_' || c == '.' || c == '-';
        run = wordChar ? run + 1 : 0;
        if (run > static_cast<size_t>(IKTextable::TOKEN_SIZE - 1))
            return true;
    }
    return false;
}

void cloneAll(CKObList& list)
{
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        delete static_cast<CKMotionCtrl*>(list.GetNext(pos))->clone();
}

template <class Record>
void readRecord(IKTextFeeder* f)
{
    CKMotionCtrlClassFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    Record record;
    if (record.fromText(f, err, &factory) != IKTextable::PARSE_OK)
        return;
    if constexpr (std::is_same_v<Record, CKMotionCtrlManager>) {
        cloneAll(record.getSourceList());
    } else {
        for (int i = 0; i < CKProcessControl::LIST_COUNT; ++i)
            cloneAll(record.getList(i));
    }
    const std::string once = written(record);
    CKStringTextFeeder again(once);
    Record back;
    char err2[IKTextable::ERROR_SIZE] = "";
    if (back.fromText(&again, err2, &factory) != IKTextable::PARSE_OK) {
        if (!hasOverlongWord(once))
            __builtin_trap();  // what was written reads back
        return;
    }
    if (written(back) != once)
        __builtin_trap();
}

template <class Record>
void readBoth(const std::string& text)
{
    {
        CKStringTextFeeder plain(text);
        readRecord<Record>(&plain);
    }
    {
        CKStringTextFeeder inner(text);
        CKScrambleTextFeeder scrambled(&inner);
        scrambled.begin(false);
        readRecord<Record>(&scrambled);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readBoth<CKMotionCtrlManager>(text);
    readBoth<CKProcessControl>(text);
    return 0;
}
