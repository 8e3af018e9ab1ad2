// designer/areas/library/export/tests/fuzz/cfgexport_input.h — one input
// through every reader of the configuration export file, as an import reads
// a file a person picks: the object and link lists, each listed object's
// stamp and record (its stored text decoded for its kind), each listed
// link. The first byte picks the target library's type, the rest is the
// file. Shared by cfgexport_fuzzer and the seed replay of
// designer_cfglb_file_tests.
#pragma once

#include "designer/areas/library/export/cfgexportfile.h"

#include "core/objects/dmobj.h"
#include "core/objects/keyed/dataobj.h"
#include "core/util/safestring.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace cfgexportfuzz {

// A record of the kind, as the import makes it; null for a kind no record has.
inline DmObj* newRecord(LONG libType, LONG kind, const std::string& name)
{
    char kindName[kDataObjNameSize] = {};
    if (FAILED(vyxdataobj_DmObjTypeStringFromDmObjType(kindName, kind)))
        return nullptr;
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr)) || !object)
        return nullptr;
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name.c_str());
    return object;
}

inline void readExportFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const LONG libType = (data[0] & 1) ? vyxLibTypeBrixomDS : vyxLibTypeHoldfastMgr;
    const std::filesystem::path path = folder / "import.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    // The reader keeps a file's parse while its size and change time stay,
    // and inputs come faster than the clock moves: each gets a time of its own.
    static long long serial = 0;
    ++serial;
    const timespec times[2] = {{serial, 0}, {serial, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        std::abort();

    const cfglb::ExportFile file(path.string());
    for (const cfglb::ExportEntry& entry : file.objectList()) {
        (void)file.runStamp(entry.kind, entry.name);
        if (entry.kind == vyxDmObjTypeCfgLink)
            continue;
        DmObj* object = newRecord(libType, entry.kind, entry.name);
        if (!object)
            continue;
        const std::string listed(object->hdr.achName, ::strnlen(object->hdr.achName, sizeof object->hdr.achName));
        if (SUCCEEDED(file.readObject(object, libType)) &&
            std::string(object->hdr.achName, ::strnlen(object->hdr.achName, sizeof object->hdr.achName)) != listed)
            std::abort();   // a record read is the one listed, never another
        vyxdmobj_ObjectAllocFree(&object);
    }
    for (const cfglb::ExportEntry& entry : file.linkList()) {
        DmObj* link = newRecord(libType, vyxDmObjTypeCfgLink, "");
        if (!link)
            std::abort();
        (void)file.readLink(link, entry.name, libType);
        (void)file.readData(entry.name);
        vyxdmobj_ObjectAllocFree(&link);
    }
}

} // namespace cfgexportfuzz
