// libFuzzer target: arbitrary bytes as what a connection sends the ARM
// controller simulator: fed in chunks to one session (requests, downloads
// of files and firmware, their sums and ends), with the job check on the
// bytes as a whole job file. The first byte picks the chunk size. Any
// crash, overrun or endless loop is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/armsim/armsim_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    armsim::Options options;
    options.finalMs = 0;
    options.jobMs = 0;
    armsim::Controller controller(options, [](const std::string&) {});
    controller.acceptConnection();
    armsim::Session session(controller);
    for (size_t at = 0; at < size && !session.closed(); at += chunk)
        (void)session.feed(data + at, std::min(chunk, size - at));
    session.end();
    (void)controller.files();
    (void)armsim::checkJob(armsim::Bytes(data, data + size));
    return 0;
}
