// highlight_fuzzer — libFuzzer's entry for the 200-byte annotation record a
// script's highlight is made from: the record's bytes, then the name (up to
// a zero byte). The annotation is made, read back, set again and destroyed.
// QAN_FUZZ_SEED_DIR writes a highlight's record there as a starting corpus.
#include "viewer/document/tests/fuzz/fuzzseeds.h"
#include "viewer/overlays/qzoverlay.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzov::QzOvAttributes record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.typeCode = 6;
    record.objectRect = {10, 10, 200, 100};
    record.movable = record.deletable = record.visible = record.selectable = record.editable = 1;
    record.rotateWithImage = 1;
    record.fillColor = 0xFF;
    record.lineWidth = 1;
    std::vector<std::uint8_t> seed(sizeof record);
    std::memcpy(seed.data(), &record, sizeof record);
    for (char c : std::string("mark"))
        seed.push_back(std::uint8_t(c));
    std::vector<std::uint8_t> transparent = seed;
    transparent[offsetof(qzov::QzOvAttributes, transparent)] = 1;
    transparent[offsetof(qzov::QzOvAttributes, liveTracking)] = 1;
    viewerfuzz::writeSeeds("highlight", {seed, transparent});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qzov::QzOvAttributes record;
    if (size < sizeof record || size > 4096)
        return 0;
    std::memcpy(static_cast<void*>(&record), data, sizeof record);
    const std::string name(reinterpret_cast<const char*>(data) + sizeof record,
                           ::strnlen(reinterpret_cast<const char*>(data) + sizeof record, size - sizeof record));
    static const QZOV_HANDLE manager = qzOverlayInitImage(1700, 2200);
    if (!manager)
        return 0;
    if (qzOverlayObjCreate(manager, name.c_str(), &record, nullptr)) {
        qzov::QzOvAttributes back;
        std::memset(static_cast<void*>(&back), 0, sizeof back);
        if (qzOverlayObjGetData(manager, name.c_str(), &back))
            qzOverlayObjSetData(manager, name.c_str(), name.c_str(), &record);
    }
    qzOverlayObjDestroy(manager, nullptr);
    return 0;
}
