// core/objects/keyed/dataobjcodecs.h — the kind codecs of the stored form, one
// declaration each. Internal to QanObj.
//
// A codec converts one kind (or a few kinds sharing one layout) between its
// object record and its DataObj. The data-object kind table (dataobj.cpp)
// names the codec of every kind that has one; a codec comes to life by being
// defined, in the file of its kind group, with the name declared here:
//
//     #include "core/objects/keyed/dataobjcodecs.h"
//     #include "core/objects/keyed/keyedtext.h"
//
//     namespace {
//     HRESULT parseServiceCfg(DmObj* obj, DataObj* data, LONG libType) { … }
//     HRESULT formatServiceCfg(DataObj* data, const DmObj* obj, LONG libType) { … }
//     } // namespace
//
//     const DataObjCodec kDataObjCodecServiceCfg = {parseServiceCfg, formatServiceCfg};
//
// Nothing else is edited. Until a codec is defined the kind table's weak
// reference to it is null and the conversions of its kinds copy the header
// only. This works because QanObj is one shared
// library of all its objects; a codec must not move into a static archive.
//
// The parser receives the record holding the header the read conversion
// copied (otherwise as the caller passed it, normally emptied) and fills the
// kind's fields; kinds that start from an initialised record call
// vyxdmobj_ObjectInitialize themselves. The formatter receives a zeroed
// DataObj with header, type name, key and, for a text kind, its empty text
// buffer; it must not change the object record (it gets it const), and it
// returns its writers' result so that a refused value fails the conversion.
// The third argument of both is the library type of the conversion.
#pragma once

#include "core/objects/keyed/dataobj.h"

using DataObjParseFn = HRESULT (*)(DmObj* obj, DataObj* data, LONG libType);
using DataObjFormatFn = HRESULT (*)(DataObj* data, const DmObj* obj, LONG libType);

struct DataObjCodec {
    DataObjParseFn parse;
    DataObjFormatFn format;
};

// Codec name: the kinds it serves.
#define QAN_DATAOBJ_CODECS(X)                                                              \
    X(LibCfg)              /* 1 */                                                         \
    X(PropDefCfg)          /* 2, property definitions (no type name) */                    \
    X(CfgLink)             /* 3 */                                                         \
    X(CpDocLink)           /* 4 */                                                         \
    X(ProfUpdateCfg)       /* 6 */                                                         \
    X(FolderCfg)           /* 7 */                                                         \
    X(RoleCfg)             /* 8 */                                                         \
    X(ClassCfg)            /* 9 */                                                         \
    X(StateCfg)            /* 10 */                                                        \
    X(NotifyCfg)           /* 11 */                                                        \
    X(PropModCfg)          /* 12, 54, 55 */                                                \
    X(ActionCfg)           /* 13 */                                                        \
    X(PluginCfg)           /* 14 */                                                        \
    X(RenditionOutputCfg)  /* 15 */                                                        \
    X(CvlListCfg)          /* 16, sizes its own text buffer */                             \
    X(CvlLinkCfg)          /* 17, sizes its own text buffer */                             \
    X(SearchCfg)           /* 18 */                                                        \
    X(ViewCfg)             /* 19 */                                                        \
    X(MenuCfg)             /* 20 */                                                        \
    X(ClientCfg)           /* 21 */                                                        \
    X(PrintCfg)            /* 23 */                                                        \
    X(PrintRequest)        /* 24 */                                                        \
    X(RenditionCfg)        /* 25 */                                                        \
    X(RendRequest)         /* 26 */                                                        \
    X(WFMapCfg)            /* 27 */                                                        \
    X(WipRequest)          /* 28 */                                                        \
    X(NotifyRequest)       /* 29 */                                                        \
    X(CacheCfg)            /* 32 */                                                        \
    X(AppIntegrationCfg)   /* 33 */                                                        \
    X(DocTemplateCfg)      /* 34 */                                                        \
    X(HFItemTypeCfg)       /* 37 */                                                        \
    X(DTDCfg)              /* 38 */                                                        \
    X(DTDCompCfg)          /* 39 */                                                        \
    X(ServiceCfg)          /* 43 */                                                        \
    X(AlarmCfg)            /* 44 */                                                        \
    X(HoldCfg)             /* 45 */                                                        \
    X(RuleCfg)             /* 46 */                                                        \
    X(RuleSetCfg)          /* 47 */                                                        \
    X(XActionCfg)          /* 48 */                                                        \
    X(ActionSetCfg)        /* 49 */                                                        \
    X(JobCfg)              /* 50 */                                                        \
    X(PublishCfg)          /* 51 */                                                        \
    X(PublishRequest)      /* 52 */                                                        \
    X(DocLifeCycle)        /* 56 */                                                        \
    X(FolderLink)          /* 57 */                                                        \
    X(FolderAccess)        /* 58 */                                                        \
    X(FolderMember)        /* 59 */                                                        \
    X(DocNumberCfg)        /* 60 */                                                        \
    X(AlarmRequest)        /* 61 */                                                        \
    X(ProcessRequest)      /* 62 */                                                        \
    X(ApprovalRequest)     /* 63 */                                                        \
    X(HoldRequest)         /* 64 */                                                        \
    X(ErrorMsgCfg)         /* 65 */                                                        \
    X(StatusMsgCfg)        /* 66 */                                                        \
    X(TxtFltCfg)           /* 67 */                                                        \
    X(TxtFltRequest)       /* 68 */                                                        \
    X(AdminEnvCfg)         /* 69 */                                                        \
    X(XMLImportCfg)        /* 70 */                                                        \
    X(XMLMapCfg)           /* 71 */                                                        \
    X(XMLExportCfg)        /* 72 */

// The kind table (dataobj.cpp) declares these again as weak references; codec
// files see plain declarations, so a codec defined twice fails to link.
#define QAN_DATAOBJ_DECLARE_CODEC(name) \
    extern const DataObjCodec kDataObjCodec##name __attribute__((visibility("hidden")));
QAN_DATAOBJ_CODECS(QAN_DATAOBJ_DECLARE_CODEC)
#undef QAN_DATAOBJ_DECLARE_CODEC
