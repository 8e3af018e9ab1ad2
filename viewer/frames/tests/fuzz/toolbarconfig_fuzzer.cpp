// toolbarconfig_fuzzer — libFuzzer's entry for the stored toolbar
// configuration: the input is the configuration, read into the viewer's
// catalogue with two bars. Seeds: viewer/frames/tests/data/toolbar-seeds/.
#include "viewer/frames/controlbar.h"
#include "viewer/frames/toolbarconfig.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    viewer::CToolMaster master;
    viewer::CBaseBar document, comments;
    document.CreateBar(&master, "Document Bar", 0xE800);
    comments.CreateBar(&master, "Comment Bar", 32766);
    const std::vector<plat::BYTE> bytes(data, data + size);
    if (master.loadConfiguration(bytes))
        return 0;
    // What was read whole stores and reads back to itself (the rebuild may
    // have tidied separators, and the last bar read set the one tooltip flag).
    const std::vector<plat::BYTE> stored = master.storeConfiguration();
    if (master.loadConfiguration(stored) || master.storeConfiguration() != stored)
        std::abort();
    return 0;
}
