// library/plugin/tests/fuzz/pluginfile_input.h — one input through the
// readers of the files a plug-in program writes back: the service plug-in's
// request file (its service section, document list and the section of the
// request's kind) or the client-side exchange file (the exit return and the
// properties the plug-in updated in a document's profile). The first byte
// picks the file (even: a request file), the request's kind and the library
// type; the rest is the file. Every text read ends inside its field. Shared
// by pluginfile_fuzzer and the seed replay of library_plugin_tests.
#pragma once

#include "library/plugin/vyxdmplg.h"

#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/config.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace pluginfilefuzz {

inline void endsInside(const char* text, std::size_t size)
{
    if (::strnlen(text, size) == size)
        std::abort();   // a text read runs to the end of its field
}

template <class Record>
std::unique_ptr<Record> request(LONG kind)
{
    auto r = std::make_unique<Record>();
    std::memset(static_cast<void*>(r.get()), 0, sizeof(Record));
    r->hdr.objType = kind;
    return r;
}

inline void readRequestFile(const std::string& file, unsigned pick)
{
    std::unique_ptr<ProcessRequest> process;
    std::unique_ptr<NotifyRequest> notify;
    std::unique_ptr<WipRequest> wip;
    DmObj* record = nullptr;
    switch (pick % 4) {
    case 1:
        process = request<ProcessRequest>(vyxDmObjTypeProcessRequest);
        record = reinterpret_cast<DmObj*>(process.get());
        break;
    case 2:
        notify = request<NotifyRequest>(vyxDmObjTypeNotificationRequest);
        notify->lNotifyType = 1 + static_cast<LONG>(pick / 4 % 3);
        record = reinterpret_cast<DmObj*>(notify.get());
        break;
    case 3: wip = request<WipRequest>(vyxDmObjTypeWipRequest); record = reinterpret_cast<DmObj*>(wip.get()); break;
    default: break;
    }
    char name[256] = {}, temp[256] = {}, work[256] = {}, log[256] = {};
    LONG external = 0;
    utlVyxList ids{};
    auto lib = std::make_unique<ClientLib>();
    lib->session.hdr.libType = 1 + static_cast<LONG>(pick / 12 % 3);
    if (SUCCEEDED(vyxdmplg_servicePluginReadIniFile(record, &ids, name, temp, work, log, lib.get(), &external,
                                                    file.c_str()))) {
        for (const char* text : {name, temp, work, log})
            endsInside(text, 256);
    }
    vyxdmobj_DocIdListFree(&ids);
    for (LONG n = 0; n < 4; ++n) {
        DocId id{};
        (void)vyxdmplg_servicePluginReadDocIdFromIniFile(&id, n, lib->session.hdr.libType, file.c_str());
    }
}

inline void readExchangeFile(const std::string& file)
{
    CVyxConfigIni ini(file.c_str());
    PluginExitReturn exitReturn{};
    if (SUCCEEDED(vyxdmplg_clientsideExitReturnReadFromFile(&ini, &exitReturn))) {
        endsInside(exitReturn.achMessage, sizeof exitReturn.achMessage);
        endsInside(exitReturn.achFocusProperty, sizeof exitReturn.achFocusProperty);
    }
    DocProfileHoldfast profile{};
    profile.hdr.libType = vyxLibTypeHoldfastMgr;
    for (const char* attribute : {"Title", "Number", "Title"}) {
        ProfileAttr attr{};
        std::snprintf(attr.achName, sizeof attr.achName, "%s_NAME", attribute);
        std::snprintf(attr.achDisplayName, sizeof attr.achDisplayName, "%s", attribute);
        attr.lValueSize = 20;
        if (FAILED(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, "before")) ||
            FAILED(vyxdmobj_ProfileAttrListAddAttr(&profile.attributes, &attr)))
            std::abort();
    }
    for (LONG item = 0; item < 3; ++item)
        (void)vyxdmplg_clientsideDocProfileReadFromFile(reinterpret_cast<DmObj*>(&profile), item, &ini);
    vyxdmobj_ProfileAttrListFree(&profile.attributes);
}

inline void readFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    const std::string file = (folder / "plugin.ini").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    if ((data[0] & 1) == 0)
        readRequestFile(file, data[0] >> 1);
    else
        readExchangeFile(file);
}

} // namespace pluginfilefuzz
