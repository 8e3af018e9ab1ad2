// tests/support/starter_object.h — an object of the starter configuration
// the suite ships beside the programs, read from its stored text as a new
// library's first start reads it.
#pragma once

#include "core/objects/keyed/dataobj.h"
#include "core/util/memory.h"
#include "platform/module.h"

#include <cstring>
#include <fstream>
#include <string>

namespace qantest {

// Finds the section's Data line in starter.ini, then lets the object fill a stored record, swaps
// that record's text for the line's value and reads the object back from it. Gives false when the
// section has no data or a step fails.
inline bool readStarterObject(DmObj* object, const std::string& section)
{
    std::ifstream in(plat::moduleFolder() + "/starter.ini", std::ios::binary);
    std::string line, data;
    bool inSection = false;
    // The first Data line with a value ends the search; an empty one lets it go on.
    while (std::getline(in, line) && data.empty()) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            inSection = line == "[" + section + "]";
        else if (inSection && line.rfind("Data=", 0) == 0)
            data = line.substr(5);
    }
    DataObj* stored = nullptr;
    if (data.empty() || FAILED(vyxdataobj_DataObjAlloc(&stored)))
        return false;
    bool read = SUCCEEDED(vyxdataobj_DataObjFromDmObj(stored, object, vyxLibTypeHoldfastMgr));
    vyxutil_utlMemFree(&stored->pchText);
    // One byte more than the text, for its closing zero: "abc" takes 4, and lTextSize counts it
    // too.
    read = read && SUCCEEDED(vyxutil_utlMemAlloc(&stored->pchText, 1, 1, static_cast<DWORD>(data.size() + 1)));
    if (read) {
        std::memcpy(stored->pchText.get(), data.c_str(), data.size() + 1);
        stored->lTextSize = static_cast<LONG>(data.size() + 1);
        read = SUCCEEDED(vyxdataobj_DmObjFromDataObj(object, stored, vyxLibTypeHoldfastMgr));
    }
    vyxdataobj_DataObjAllocFree(&stored);
    return read;
}

} // namespace qantest
