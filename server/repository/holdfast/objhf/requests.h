// server/repository/holdfast/objhf/requests.h — queued requests, each one
// VYXQueue item: the read and write operations of the object-type table and
// the converters that turn a found item into the request record.
#pragma once

#include "server/repository/holdfast/objhf/storage.h"

// A text longer than its attribute holds: the write is refused.
inline constexpr HRESULT kRequestTextTooLong = plat::hresult(0x8007007A);

// Any request kind, chosen by the row (or, for the converter, the record).
HRESULT vyxobjhf_RequestObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                HfConnection* connection);
HRESULT vyxobjhf_RequestObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                 HfConnection* connection);
// The caller has set the record's kind and library type.
HRESULT vyxobjhf_RequestObjReadFromVyxObj(DmObj* object, const hf::ItemPtr& item, HfConnection* connection);

#define OBJHF_DECLARE_REQUEST_KIND(Name)                                                                     \
    HRESULT vyxobjhf_##Name##ObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,             \
                                     HfConnection* connection);                                              \
    HRESULT vyxobjhf_##Name##ObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,            \
                                      HfConnection* connection);                                             \
    HRESULT vyxobjhf_##Name##ObjReadFromVyxObj(DmObj* object, const hf::ItemPtr& item, HfConnection* connection);

OBJHF_DECLARE_REQUEST_KIND(PrintRequest)
OBJHF_DECLARE_REQUEST_KIND(RendRequest)
OBJHF_DECLARE_REQUEST_KIND(WipRequest)
OBJHF_DECLARE_REQUEST_KIND(NotificationRequest)
OBJHF_DECLARE_REQUEST_KIND(PublishRequest)
OBJHF_DECLARE_REQUEST_KIND(AlarmRequest)
OBJHF_DECLARE_REQUEST_KIND(ProcessRequest)
OBJHF_DECLARE_REQUEST_KIND(ApprovalRequest)
OBJHF_DECLARE_REQUEST_KIND(HoldRequest)
OBJHF_DECLARE_REQUEST_KIND(TxtFltRequest)

OBJHF_DECLARE_REQUEST_KIND(PublishCfg)

#undef OBJHF_DECLARE_REQUEST_KIND

// The publish configuration's part mask: the groups of attributes that a
// read or write touches (0x01 name, bit word and coded text; 0x02 bits 15-17;
// 0x04 number; 0x08 time; 0x10 short text; 0x20 long text).
inline constexpr std::size_t kPublishPartMaskOffset = 2540;
