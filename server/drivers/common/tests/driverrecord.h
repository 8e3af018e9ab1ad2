// server/drivers/common/tests/driverrecord.h — what the library driver tests
// share: a record of one library type in memory of its own, filled by the
// test and handed to a driver as the variant a client sends.
#pragma once

#include "core/objects/records/records.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drvtest {

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// A record of any kind of library type `LibType`, named `name`.
template <LONG LibType>
struct Record {
    std::vector<BYTE> bytes = std::vector<BYTE>(kDmObjLargestSize);
    explicit Record(LONG kind, const char* name = "")
    {
        vyxdmobj_ObjectInitialize(obj(), LibType, kind, nullptr);
        setText(obj()->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    template <class T>
    T* as() { return reinterpret_cast<T*>(bytes.data()); }
    plat::Variant variant()
    {
        plat::Variant v;
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&v, obj()), S_OK);
        return v;
    }
    void readBack(const VARIANT& v)
    {
        vyxdmobj_ObjectFree(obj());
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(obj(), &v), S_OK);
    }
};

}  // namespace drvtest
