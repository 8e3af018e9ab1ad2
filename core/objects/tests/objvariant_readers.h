// core/objects/tests/objvariant_readers.h — every reader of object variant
// forms behind one call, for the mutation test and the fuzzer: the form is
// read into the caller's memory and what was read is freed, whatever the
// result.
#pragma once

#include "core/objects/commands/dmcmd.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "platform/bytearray.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

namespace objreaders {

using Bytes = std::vector<BYTE>;

// The reader families: each reads a form into the caller's memory and the
// caller frees what was read, whatever the result.
// The command readers allocate a block for every slot the form uses.
enum class Reader { Object, ObjectList, ProfileList, ClientLib, ClientLibList, SearchResults, DmCmd, DocCmd };

constexpr Reader kReaders[] = {Reader::Object,        Reader::ObjectList,    Reader::ProfileList,
                               Reader::ClientLib,     Reader::ClientLibList, Reader::SearchResults,
                               Reader::DmCmd,         Reader::DocCmd};

// Memory a reader writes into: room for a record of any kind, a library
// record, a result set.
struct Places {
    std::vector<BYTE> record = std::vector<BYTE>(kDmObjLargestSize);
    ClientLib lib{};
    DocSearchResults results{};
};

inline HRESULT readThenFree(Reader reader, const Bytes& form, Places& places)
{
    plat::Variant v = plat::byteArrayVariant(form);
    HRESULT hr = E_FAIL;
    switch (reader) {
    case Reader::Object: {
        std::memset(places.record.data(), 0, places.record.size());
        auto* obj = reinterpret_cast<DmObj*>(places.record.data());
        hr = vyxdmobj_ObjectCreateFromVariant(obj, &v);
        vyxdmobj_ObjectFree(obj);
        break;
    }
    case Reader::ObjectList: {
        utlVyxList list{};
        hr = vyxdmobj_ObjectListCreateFromVariant(&list, &v);
        vyxdmobj_ObjectListFree(&list);
        break;
    }
    case Reader::ProfileList: {
        utlVyxList list{};
        hr = vyxdmobj_DocProfileListCreateFromVariant(&list, &v);
        vyxdmobj_DocProfileListFree(&list);
        break;
    }
    case Reader::ClientLib:
        hr = vyxdmobj_ClientLibCreateFromVariant(&places.lib, &v);
        vyxdmobj_ClientLibFree(&places.lib);
        break;
    case Reader::ClientLibList: {
        utlVyxList list{};
        hr = vyxdmobj_ClientLibListCreateFromVariant(&list, &v);
        vyxdmobj_ClientLibListFree(&list);
        break;
    }
    case Reader::SearchResults:
        hr = vyxdmobj_DocSearchResultsCreateFromVariant(&places.results, &v);
        vyxdmobj_DocSearchResultsFree(&places.results);
        break;
    case Reader::DmCmd: {
        DmObj* cmd = nullptr;
        hr = vyxdmobj_DmCmdAllocCreateFromVariant(&cmd, &v);
        vyxdmobj_DmCmdAllocFree(&cmd);
        break;
    }
    case Reader::DocCmd: {
        DmObj* cmd = nullptr;
        hr = vyxdmobj_DocCmdAllocCreateFromVariant(&cmd, &v);
        vyxdmobj_DocCmdAllocFree(&cmd);
        break;
    }
    }
    return hr;
}

// An input of the fuzzer and of the kept findings: the reader family in the
// first byte (modulo the number of families), then the form.
inline HRESULT readInput(const BYTE* data, std::size_t size, Places& places)
{
    if (size == 0)
        return E_INVALIDARG;
    return readThenFree(kReaders[data[0] % std::size(kReaders)], Bytes(data + 1, data + size), places);
}

} // namespace objreaders
