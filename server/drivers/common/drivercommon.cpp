// server/drivers/common/drivercommon.cpp — the frame of a driver's command
// call.

#include "server/drivers/common/drivercommon.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/variants/objvariant.h"

#include <chrono>
#include <cstring>

namespace drvcommon {

namespace {

constexpr UINT kMsgCallStart = 0x2C00;
constexpr UINT kMsgCallEnd = 0x2C01;

constexpr const char* kDocCmdNames[] = {
    "",
    "vyxDmDocCmdAdd",
    "vyxDmDocCmdCopy",
    "vyxDmDocCmdCheckout",
    "vyxDmDocCmdCheckin",
    "vyxDmDocCmdCancelCheckout",
    "vyxDmDocCmdDelete",
    "vyxDmDocCmdArchive",
    "vyxDmDocCmdIndex",
    "vyxDmDocCmdMakePermanent",
    "vyxDmDocCmdGetView",
    "vyxDmDocCmdCreateBlankProfile",
    "vyxDmDocCmdGetProfile",
    "vyxDmDocCmdSetProfile",
    "vyxDmDocCmdGetSecurity",
    "vyxDmDocCmdSetSecurity",
    "vyxDmDocCmdGetInfo",
    "vyxDmDocCmdDocRendition",
    "vyxDmDocCmdChangePassword",
    "vyxDmDocCmdVersionHistory",
    "vyxDmDocCmdOnlineLimit",
};

}  // namespace

const char* docCmdName(LONG id)
{
    return id > 0 && static_cast<std::size_t>(id) < std::size(kDocCmdNames) ? kDocCmdNames[id] : "";
}

VyxSearchListForm searchListForm(LONG searchType)
{
    const VyxSearchListForm* form = vyxdmobj_SearchListFormOf(searchType);
    return form ? *form : VyxSearchListForm{searchType, vyxdmobj_PartialObjectListWriteToVariant,
                                           vyxdmobj_PartialObjectListFree};
}

DWORD tickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool isEmpty(const VARIANT* v)
{
    return !v || v->vt == plat::VT_EMPTY || v->vt == plat::VT_NULL || v->vt == plat::VT_ERROR;
}

LONG wordAt(const void* record, std::size_t offset)
{
    LONG value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}

void setWordAt(void* record, std::size_t offset, LONG value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

Request::Request(LONG libType, LONG kind, const VARIANT* variant, Unreadable unreadable) : kind_(kind)
{
    if (kind == vyxDmObjTypeDmCmd || kind == vyxDmObjTypeDocCmd) {
        hr_ = kind == vyxDmObjTypeDmCmd ? vyxdmobj_DmCmdAllocCreateFromVariant(&record_, variant)
                                        : vyxdmobj_DocCmdAllocCreateFromVariant(&record_, variant);
        if (unreadable == Unreadable::BlankRecord && !record_ &&
            SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&record_, libType, kind, nullptr)))
            hr_ = E_FAIL;
    } else {
        hr_ = vyxdmobj_ObjectAllocInitialize(&record_, libType, kind, nullptr);
        // The record is made for its kind: a peer's form of another kind is
        // no request of this call, and a larger one would run past it.
        if (SUCCEEDED(hr_) && FAILED(vyxdmobj_ObjectCreateFromVariantOfKind(record_, variant, kind)))
            hr_ = E_FAIL;
    }
    if (FAILED(hr_))
        hr_ = E_FAIL;
}

Request::Request(LONG kind, DmObj* borrowed)
    : kind_(kind), record_(borrowed), hr_(borrowed ? S_OK : E_FAIL), borrowed_(true)
{
}

Request::~Request()
{
    if (borrowed_)
        return;
    if (kind_ == vyxDmObjTypeDmCmd)
        vyxdmobj_DmCmdAllocFree(&record_);
    else if (kind_ == vyxDmObjTypeDocCmd)
        vyxdmobj_DocCmdAllocFree(&record_);
    else
        vyxdmobj_ObjectAllocFree(&record_);
}

void Request::writeBack(VARIANT* variant, Form form) const
{
    if (!variant || borrowed_)
        return;
    plat::VariantClear(variant);
    if (!record_)
        return;
    if (form == Form::Plain)
        vyxdmobj_ObjectWriteToPlainVariant(variant, record_);
    else
        vyxdmobj_ObjectWriteToVariant(variant, record_);
}

void callStartLine(const LibSession& s, const std::string& name)
{
    vyxdmobj_TraceLogRscFormatMsg(1, s.lSessionLog, s.achSessionLogFile, s.lSessionLogLevel, {}, kMsgCallStart,
                                  name.c_str());
}

void callEndLine(const LibSession& s, const std::string& name, HRESULT hr, DWORD start)
{
    vyxdmobj_TraceLogRscFormatMsg(1, s.lSessionLog, s.achSessionLogFile, s.lSessionLogLevel, {}, kMsgCallEnd,
                                  name.c_str(), static_cast<int>(hr), static_cast<int>(tickCount() - start));
}

}  // namespace drvcommon
