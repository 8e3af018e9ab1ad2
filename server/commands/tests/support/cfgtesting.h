// server/commands/tests/support/cfgtesting.h — records for the tests of the
// configuration dispatcher and servers: objects of a kind, command records,
// raw fields by offset, object lists.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

namespace cmdtest {

struct ObjectFree {
    void operator()(DmObj* obj) const { vyxdmobj_ObjectAllocFree(&obj); }
};
using Object = std::unique_ptr<DmObj, ObjectFree>;

// A fresh record of a kind in a Holdfast library, named.
inline Object make(LONG kind, const char* name = "")
{
    DmObj* obj = nullptr;
    EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, kind, nullptr), S_OK) << kind;
    vyxutil_utlSafeStrcpy(obj->hdr.achName, sizeof obj->hdr.achName, name);
    return Object(obj);
}

template <class T>
T* as(const Object& o)
{
    return reinterpret_cast<T*>(o.get());
}

inline void setLong(void* record, std::size_t offset, LONG value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
inline LONG getLong(const void* record, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}

// A configuration command record (kind 75) of a code.
inline Object command(LONG code)
{
    Object c = make(vyxDmObjTypeCfgCmd);
    setLong(c.get(), kCfgCmdOperation, code);
    return c;
}

// An object list of copies of the objects, freed when it goes.
struct List {
    utlVyxList list{};
    explicit List(std::initializer_list<const DmObj*> objects)
    {
        vyxdmobj_ObjectListCreate(&list, 0);
        for (const DmObj* o : objects)
            vyxdmobj_ObjectListAddObject(&list, o);
    }
    ~List() { vyxdmobj_ObjectListFree(&list); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    DmObj* at(DWORD i) { return static_cast<DmObj*>(vyxutil_utlVyxListItem(&list, i, kDmObjLargestSize)); }
};

} // namespace cmdtest
