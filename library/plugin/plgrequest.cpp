// library/plugin/plgrequest.cpp — reading a service request INI on the
// plug-in side: section "Service", the documents of "DocIdList" and the
// section of the request's kind, key by key into the request record.
//
// Missing numbers read as 4 and missing texts as empty, as plug-ins that
// leave keys out expect.

#include "library/plugin/plginternal.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace {

constexpr DWORD kMissingNumber = 4;
constexpr DWORD kServiceTextSize = 256;

enum class Field { kText, kNumber, kBits };

// One key of a request section: where it goes in the record.
struct KeyField {
    const char* key;
    Field kind;
    std::size_t offset;     // of the text, the number or the flags word
    DWORD size = 0;         // texts: the buffer size with the terminator
    unsigned shift = 0;     // bits: the field's place and width in the word
    unsigned width = 0;
};

constexpr KeyField text(const char* key, std::size_t offset, DWORD size) { return {key, Field::kText, offset, size}; }
constexpr KeyField number(const char* key, std::size_t offset) { return {key, Field::kNumber, offset}; }
constexpr KeyField bits(const char* key, std::size_t word, unsigned shift, unsigned width)
{
    return {key, Field::kBits, word, 0, shift, width};
}

const KeyField kProcessRequest[] = {
    text("CompletedTasks", 973, 257), text("CurrentTaskName", 908, 65), text("ObjName", 644, 257),
    text("RequestGrp", 573, 65), text("RequestUser", 508, 65), text("ToDoTasks", 1230, 257),
    number("ProcessAfterTime", 1492), number("RequestTime", 1496), number("CurrentTaskType", 904),
    number("ObjType", 640), number("ProcessStatus", 1488), bits("CollectiveMove", 500, 4, 1),
    bits("DocHistory", 500, 6, 1), bits("LogActivity", 500, 5, 1), bits("Priority", 500, 0, 4),
    bits("ProcessOption", 500, 7, 3), text("ParentName", 2020, 257), text("ParentUniqueId", 2277, 65),
    number("ParentType", 2016), number("CompletedChildren", 2348), number("KilledChildren", 2352),
    number("NumChildren", 2344), text("ReplicatedSource", 428, 65), number("ReplicatedLastUpdated", 496),
    text("UserData", 1500, 513),
};

const KeyField kWipRequest[] = {
    bits("Priority", 1140, 0, 4), bits("ProcessDelayed", 1140, 4, 1), bits("RequestType", 1140, 5, 3),
    bits("ActionCmdId", 1140, 8, 8), text("RequestUser", 1144, 65), text("RequestGrp", 1209, 65),
    text("Class", 1307, 65), number("ProcessAfterTime", 1372), number("RequestTime", 1376),
    text("UserData", 1380, 513),
};
const KeyField kWipTransition[] = {text("SourceState", 1893, 65), text("DestState", 1958, 65), text("Role", 2023, 65)};
const KeyField kWipAction[] = {text("Action", 1893, 65)};

const KeyField kPrintRequest[] = {
    bits("Orient", 1140, 0, 3), bits("Duplex", 1140, 3, 3), bits("Color", 1140, 6, 2), bits("Collate", 1140, 8, 1),
    bits("Priority", 1140, 9, 4), bits("ProcessDelayed", 1140, 13, 1), text("RequestUser", 1144, 65),
    text("RequestGrp", 1209, 65), text("CfgName", 1274, 65), text("PaperSize", 1339, 65),
    text("PaperSource", 1404, 65), number("ProcessAfterTime", 1472), number("RequestTime", 1476),
    number("NumCopies", 1480), text("UserData", 1484, 513),
};

const KeyField kRendRequest[] = {
    bits("Priority", 1140, 0, 4), bits("ProcessDelayed", 1140, 4, 1), text("RequestUser", 1144, 65),
    text("RequestGrp", 1209, 65), text("CfgName", 1274, 65), number("ProcessAfterTime", 1340),
    number("RequestTime", 1344), text("UserData", 1348, 513),
};

// The notification's data by its type (print 0, rendition 1, lifecycle 2).
const KeyField kNotifyPrint[] = {
    text("PrintRequestUser", 1868, 65), text("PrintRequestGrp", 1933, 65), text("PrintCfgName", 1998, 65),
    text("PrintProcessErrMsg", 2063, 256), text("PrintProcessServiceLockId", 2319, 65),
    number("PrintProcessAfterTime", 2384), number("PrintProcessTime", 2388), number("PrintRequestTime", 2392),
    number("PrintProcessStatus", 2396),
};
const KeyField kNotifyRendition[] = {
    text("RendRequestUser", 1868, 65), text("RendRequestGrp", 1933, 65), text("RendCfgName", 1998, 65),
    text("RendProcessErrMsg", 2063, 256), text("RendProcessServiceLockId", 2319, 65),
    number("RendProcessAfterTime", 2384), number("RendProcessTime", 2388), number("RendRequestTime", 2392),
    number("RendProcessStatus", 2396),
};
const KeyField kNotifyLifecycle[] = {
    text("WipRequestUser", 1868, 65), text("WipRequestGrp", 1933, 65), text("WipProcessErrMsg", 2193, 256),
    text("WipProcessServiceLockId", 2449, 65), number("WipProcessAfterTime", 2516), number("WipProcessTime", 2520),
    number("WipRequestTime", 2524), number("WipProcessStatus", 2528), text("WipClass", 1998, 65),
    text("WipPreviousState", 2063, 65), text("WipCurrentState", 2128, 65),
};

// A request kind: its section and the size of its record.
struct RequestKind {
    LONG objType;
    const char* section;
    std::size_t recordSize;
    std::span<const KeyField> keys;
};
const RequestKind kRequestKinds[] = {
    {vyxDmObjTypeProcessRequest, "ProcessRequest", sizeof(ProcessRequest), kProcessRequest},
    {vyxDmObjTypeWipRequest, "WipRequest", sizeof(WipRequest), kWipRequest},
    {vyxDmObjTypePrintRequest, "PrintRequest", sizeof(PrintRequest), kPrintRequest},
    {vyxDmObjTypeRendRequest, "RendRequest", sizeof(RendRequest), kRendRequest},
    {vyxDmObjTypeNotificationRequest, "NotifyRequest", sizeof(NotifyRequest), kRendRequest},
};

DWORD readNumber(const char* section, const char* key, const char* file)
{
    char value[32] = {};
    if (plat::profileGetString(section, key, "", value, sizeof value, file) == 0)
        return kMissingNumber;
    return static_cast<DWORD>(std::strtol(value, nullptr, 10));
}

void readKeys(BYTE* record, std::size_t recordSize, const char* section, std::span<const KeyField> keys,
              const char* file)
{
    for (const KeyField& k : keys) {
        // Every place lies inside the record (the tables are the kinds' own).
        const std::size_t end = k.offset + (k.kind == Field::kText ? k.size : sizeof(DWORD));
        if (end > recordSize)
            continue;
        BYTE* at = record + k.offset;
        switch (k.kind) {
        case Field::kText:
            plat::profileGetString(section, k.key, "", reinterpret_cast<char*>(at), k.size, file);
            break;
        case Field::kNumber: {
            const DWORD value = readNumber(section, k.key, file);
            std::memcpy(at, &value, sizeof value);
            break;
        }
        case Field::kBits: {
            DWORD word = 0;
            std::memcpy(&word, at, sizeof word);
            const DWORD mask = ((1u << k.width) - 1) << k.shift;
            word = (word & ~mask) | ((readNumber(section, k.key, file) << k.shift) & mask);
            std::memcpy(at, &word, sizeof word);
            break;
        }
        }
    }
}

// Calls visit(section, record size, keys) for each key table of the
// request's kind, the tables that depend on the request's sub-type last.
template <class Visit>
void forEachKeyTable(const DmObj* request, Visit&& visit)
{
    for (const RequestKind& kind : kRequestKinds) {
        if (kind.objType != request->hdr.objType)
            continue;
        visit(kind.section, kind.recordSize, kind.keys);
        if (kind.objType == vyxDmObjTypeWipRequest) {
            const DWORD type = (reinterpret_cast<const WipRequest*>(request)->dwFlags >> kWipSubTypeShift) &
                               ((1u << kWipSubTypeWidth) - 1);
            if (type == 0)
                visit(kind.section, kind.recordSize, std::span<const KeyField>(kWipTransition));
            else if (type == 1)
                visit(kind.section, kind.recordSize, std::span<const KeyField>(kWipAction));
        } else if (kind.objType == vyxDmObjTypeNotificationRequest) {
            const std::span<const KeyField> byType[] = {kNotifyPrint, kNotifyRendition, kNotifyLifecycle};
            const LONG type = reinterpret_cast<const NotifyRequest*>(request)->lNotifyType;
            if (type >= 0 && type < static_cast<LONG>(std::size(byType)))
                visit(kind.section, kind.recordSize, byType[type]);
        }
        return;
    }
}

void readRequest(DmObj* request, const char* file)
{
    BYTE* record = reinterpret_cast<BYTE*>(request);
    forEachKeyTable(request, [&](const char* section, std::size_t recordSize, std::span<const KeyField> keys) {
        readKeys(record, recordSize, section, keys, file);
    });
}

void writeKeys(const BYTE* record, std::size_t recordSize, const char* section, std::span<const KeyField> keys,
               const char* file)
{
    for (const KeyField& k : keys) {
        const std::size_t end = k.offset + (k.kind == Field::kText ? k.size : sizeof(DWORD));
        if (end > recordSize)
            continue;
        const BYTE* at = record + k.offset;
        std::string value;
        if (k.kind == Field::kText) {
            value.assign(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), k.size));
        } else {
            DWORD word = 0;
            std::memcpy(&word, at, sizeof word);
            if (k.kind == Field::kBits)
                value = std::to_string((word >> k.shift) & ((1u << k.width) - 1));
            else
                value = std::to_string(static_cast<LONG>(word));
        }
        plat::profileWriteString(section, k.key, value.c_str(), file);
    }
}

void readServiceText(char* out, const char* key, const char* file)
{
    if (out)
        plat::profileGetString("Service", key, "", out, kServiceTextSize, file);
}

} // namespace

namespace qanplg {

void writeRequestSection(const DmObj* request, const char* file)
{
    const BYTE* record = reinterpret_cast<const BYTE*>(request);
    forEachKeyTable(request, [&](const char* section, std::size_t recordSize, std::span<const KeyField> keys) {
        writeKeys(record, recordSize, section, keys, file);
    });
}

std::string requestErrorText(const DmObj* request)
{
    // The request's error text: the last text of each queued request.
    struct ErrorText {
        LONG objType;
        std::size_t offset;
        std::size_t recordSize;
    };
    static constexpr ErrorText kErrorTexts[] = {
        {vyxDmObjTypePrintRequest, offsetof(PrintRequest, achText2), sizeof(PrintRequest)},
        {vyxDmObjTypeRendRequest, offsetof(RendRequest, achText2), sizeof(RendRequest)},
        {vyxDmObjTypeWipRequest, offsetof(WipRequest, achText3), sizeof(WipRequest)},
        {vyxDmObjTypeNotificationRequest, offsetof(NotifyRequest, achText3), sizeof(NotifyRequest)},
        {vyxDmObjTypeProcessRequest, offsetof(ProcessRequest, achText3), sizeof(ProcessRequest)},
    };
    constexpr std::size_t kErrorTextSize = 256;
    for (const ErrorText& e : kErrorTexts)
        if (e.objType == request->hdr.objType) {
            const char* text = reinterpret_cast<const char*>(request) + e.offset;
            return std::string(text, strnlen(text, kErrorTextSize));
        }
    return {};
}

} // namespace qanplg

HRESULT vyxdmplg_servicePluginReadIniFile(DmObj* request, utlVyxList* docIds, char* pluginName, char* tempFileSpec,
                                          char* workingDir, char* logFile, ClientLib* lib, LONG* externalMsgs,
                                          const char* iniFile)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (iniFile == nullptr || plat::fileAttributes(iniFile) == plat::kInvalidAttributes) {
            PLG_ERROR("invalid ini file");
            return E_FAIL;
        }
        readServiceText(pluginName, "PluginCfgName", iniFile);
        readServiceText(workingDir, "WorkingDir", iniFile);
        readServiceText(logFile, "LogFile", iniFile);
        readServiceText(tempFileSpec, "TempFileSpec", iniFile);
        if (externalMsgs) {
            // A handle text names a status window: its number in this
            // process, 0 for a window of another.
            char window[kServiceTextSize] = {};
            plat::profileGetString("Service", "ExternalMsgs", "", window, sizeof window, iniFile);
            const std::string text = window;
            if (text.find_first_not_of("+-0123456789 ") == std::string::npos)
                *externalMsgs = static_cast<LONG>(readNumber("Service", "ExternalMsgs", iniFile));
            else
                *externalMsgs = static_cast<LONG>(plat::statusWindowNumber(text));
        }
        if (docIds) {
            const LONG libType = lib ? lib->session.hdr.libType : 0;
            DocId id{};
            for (LONG n = 1; SUCCEEDED(vyxdmplg_servicePluginReadDocIdFromIniFile(&id, n, libType, iniFile)); ++n)
                if (FAILED(vyxdmobj_DocIdListAddObject(docIds, &id)))
                    break;
        }
        if (request)
            readRequest(request, iniFile);
        return S_OK;
    });
}
