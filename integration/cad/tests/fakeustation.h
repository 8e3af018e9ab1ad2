// integration/cad/tests/fakeustation.h — what the tests see of the fake MDL
// library: the design file it works on and what it was asked to do.
#pragma once

#include "library/cadf/cadfformat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct FakeUstation {
    std::string activeFile;
    std::vector<std::string> log;             // displays, rewrites and calls of the MDL application
    std::vector<std::uint8_t> lineTemplate;   // the first line of the node last read
    int scans = 0;                            // calls of mdlScan_file
    int tagStringsOut = 0;                    // tag strings handed out
};

extern "C" __attribute__((visibility("default"))) FakeUstation* fakeustn_state();
using FakeUstationState = FakeUstation* (*)();

// The value of the active file's first tag of the name (0, or 1 when there
// is none), and a new value given to it (0, or 1 when there is none or it
// cannot be written): what the editor's user reads and types.
extern "C" __attribute__((visibility("default"))) int fakeustn_readTag(const char* name, char* out, int size);
extern "C" __attribute__((visibility("default"))) int fakeustn_writeTag(const char* name, const char* value);
using FakeUstationReadTag = int (*)(const char*, char*, int);
using FakeUstationWriteTag = int (*)(const char*, const char*);

// A tag element of the fake's own form for the element at target.
inline std::vector<std::uint8_t> fakeustn_tagElement(std::uint32_t target, const std::string& name,
                                                     const std::string& value)
{
    constexpr std::size_t kTarget = 36, kName = 40, kNameSize = 32, kType = 72, kLength = 74, kChars = 76;
    const std::size_t padded = (value.size() + 1) & ~std::size_t{1};
    std::vector<std::uint8_t> e(kChars + padded, 0);
    e[cadf::kLevelByte] = 1;
    e[cadf::kTypeByte] = 37;
    cadf::putWord(e.data() + cadf::kWordsToFollow, static_cast<std::uint16_t>(e.size() / 2 - 2));
    cadf::putWord(e.data() + cadf::kAttributeIndex, static_cast<std::uint16_t>(e.size() / 2 - 2 - 14));
    cadf::putWord(e.data() + cadf::kProperties, cadf::kNewElementProperties);
    std::memcpy(e.data() + kTarget, &target, 4);
    std::memcpy(e.data() + kName, name.data(), std::min(name.size(), kNameSize));
    cadf::putWord(e.data() + kType, 1);
    cadf::putWord(e.data() + kLength, static_cast<std::uint16_t>(value.size()));
    std::memcpy(e.data() + kChars, value.data(), value.size());
    return e;
}
