// designer/areas/application/editorrun.h — a record of a kind owned for the
// time an editor or a check needs it: initialised for the library type and
// freed with everything it holds.
#pragma once

#include "core/objects/dmobj.h"

#include <memory>

namespace cfgtw {

template <class Record> struct OwnedRecord {
    explicit OwnedRecord(LONG libType, LONG kind) : record(std::make_unique<Record>())
    {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(record.get()), libType, kind, nullptr);
    }
    ~OwnedRecord() { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record.get())); }
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;
    Record* get() const { return record.get(); }
    std::unique_ptr<Record> record;
};

} // namespace cfgtw
