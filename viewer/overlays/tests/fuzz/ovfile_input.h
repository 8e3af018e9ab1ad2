// viewer/overlays/tests/fuzz/ovfile_input.h — one input of the overlay file
// reader: the bytes as a file, read the way the library reads one — the
// defaults block with its raw records, the name list, and every object
// through its kind's structured fields.
#pragma once

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovfile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace ovfilefuzz {

inline void readWholeFile(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/ovfile-fuzz-" + std::to_string(getpid()) + ".ovl";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return;
    }
    const TLFILE_HANDLE file = TLFileOpen(path.c_str(), 1);
    ::unlink(path.c_str());   // the open file is read from memory
    if (!file)
        return;
    if (TLFileBeginDefaults(file)) {
        std::uint32_t version = 0;
        TLFileSeqData(file, &version, 4);
        for (int i = 0; i < 4; ++i) {
            qzov::QzOvAttributes record{};
            if (!TLFileObjData(file, &record, 1))
                break;
        }
        TLFileEndDefaults(file, 0);
    }
    std::uint32_t size32 = 0;
    std::string names;
    if (TLFileEnumObjects(file, nullptr, &size32) && size32 < (1u << 20)) {
        names.resize(size32);
        if (!TLFileEnumObjects(file, names.data(), &size32))
            names.clear();
        names.resize(names.find('\0') == std::string::npos ? names.size() : names.find('\0'));
    }
    if (TLFileBeginImage(file, 1, 0, 0, 1, 200, 200)) {
        std::uint32_t listSize = 0;
        TLFileImgListNames(file, nullptr, &listSize);
        qzov::CFileObject* object = qzov::CFileObject::fromHandle(file);
        for (std::size_t at = 0; object && at <= names.size();) {
            const std::size_t bar = std::min(names.find('|', at), names.size());
            std::unique_ptr<qzov::CqzOvBase> a(object->ReadObject(names.substr(at, bar - at), nullptr));
            TLFileEndObject(file, 1);
            at = bar + 1;
        }
        TLFileEndImage(file, 0);
    }
    TLFileClose(file);
    TLFileDelete(file);
}

} // namespace ovfilefuzz
