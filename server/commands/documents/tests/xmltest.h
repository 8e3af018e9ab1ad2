// server/commands/documents/tests/xmltest.h — helpers of the tests of the
// import, download and saved-search commands: a library whose class "Spec"
// keeps its documents in an item type with a class property, and the list of
// file names a client asks for.
#pragma once

#include "server/commands/documents/tests/storetest.h"

#include "core/objects/records/cfgrecords.h"
#include "platform/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace xmltest {

inline constexpr const char* kClass = "Spec";
inline constexpr const char* kItemType = "Sheet";

using cdtwstest::Attached;
using cdtwstest::Profile;
using cdtwstest::Upload;

// Sends the command with the upload (or none); the driver's result.
inline HRESULT send(IVyxDmsLibrary* driver, cdtwstest::Command& command, IVyxDmsTransferMulti* upload)
{
    return cdtwstest::sendWithUpload(driver, command, upload);
}

// The documents of the class "Spec": item type "Sheet" (content, file name,
// title and class), the library's class property "DocClass".
template <class Base>
class SpecDocumentsOn : public cdtwstest::ClassDocumentsOn<Base> {
protected:
    SpecDocumentsOn() : cdtwstest::ClassDocumentsOn<Base>(kClass, kItemType) {}
};
using SpecDocuments = SpecDocumentsOn<cdtwstest::Documents>;
using RealSpecDocuments = SpecDocumentsOn<cdtwstest::RealDocuments>;

// The file names the client asks for, as the child nodes of the command's
// compound-document set.
class RequestedFiles : public Attached {
public:
    RequestedFiles(cdtwstest::Command& command, std::initializer_list<const char*> names)
        : Attached(command, &DmCmd::pCpDoc, vyxDmObjTypeCpDocLink, sizeof(CpDoc))
    {
        for (const char* name : names) {
            CpDoc node{};
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&node), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                                      nullptr);
            std::strncpy(reinterpret_cast<char*>(&node) + kCpDocFileName, name, 260);
            vyxutil_utlVyxListAdd(&as<CpDoc>()->children, &node, sizeof node);
        }
    }
};

} // namespace xmltest
