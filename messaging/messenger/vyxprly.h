// messaging/messenger/vyxprly.h — the messenger component as its callers
// (the message views and the message sender) see it: the class, its dual
// interface, the event interface and the type library's enumerations.
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <atomic>

namespace prly {

inline constexpr GUID LIBID_QANPRLYLib = plat::guidLiteral("{51414E50-524B-11D3-A495-00104BF94A28}");
inline constexpr GUID CLSID_VyxMessenger = plat::guidLiteral("{51414E51-524B-11D3-A495-00104BF94A28}");
inline constexpr GUID IID_IVyxMessenger = plat::guidLiteral("{51414E52-524B-11D3-A495-00104BF94A28}");
inline constexpr GUID DIID__IVyxMessengerEvents = plat::guidLiteral("{51414E53-524B-11D3-A495-00104BF94A28}");

enum vyxComponent : LONG {
    vyxNone = 0, vyxControl = 1, vyxRender = 2, vyxPrintPlot = 3, vyxProcess = 4, vyxLoad = 5, vyxPublish = 6,
    vyxProjWorkplace = 7, vyxTextFilter = 8, vyxNumSrvcComps = 8, vyxPLYNConnect = 99, vyxPeerBase = 100,
};
enum vyxPriority : LONG { vyxPriorityFYI = 0, vyxPriorityLow = 1, vyxPriorityMedium = 2, vyxPriorityHigh = 3 };
enum vyxQ : LONG { vyxQDefaultReceiving = 0, vyxQDefaultSending = 1 };
enum vyxFormat : LONG { vyxFormatPLYNConnect = 0, vyxFormatVYX = 1, vyxFormatCount = 2 };
enum vyxMsgType : LONG { vyxMsgTypeNone = 0, vyxMsgTypeServiceMsg = 1, vyxMsgTypePeerToPeerMsg = 2 };
enum vyxMsgSubType : LONG { vyxMsgSubTypeNone = 0, vyxMsgSubTypeVYXRefs = 1 };

// The events, by dispatch id.
enum VyxMessengerEvent : DISPID {
    kOnSessionActive = 1,
    kOnSessionInactive = 2,
    kOnMessageReceived = 3,
    kOnMessageSent = 4,
    kOnMessageFailed = 5,
    kOnUsersResolved = 6,
    kOnResolveFailed = 7,
    kOnListCreate = 8,
    kOnListUpdate = 9,
    kOnListStore = 10,
    kOnDirectoryContent = 11,
};

struct IVyxMessenger : plat::IDispatch {
    virtual HRESULT get_Login(BSTR* value) = 0;
    virtual HRESULT put_Login(BSTR value) = 0;
    virtual HRESULT get_Password(BSTR* value) = 0;
    virtual HRESULT put_Password(BSTR value) = 0;
    virtual HRESULT get_Server(BSTR* value) = 0;
    virtual HRESULT put_Server(BSTR value) = 0;
    virtual HRESULT StartSession() = 0;
    virtual HRESULT EndSession() = 0;
    virtual HRESULT get_IsLoggedIn(VARIANT_BOOL* value) = 0;
    virtual HRESULT SetReceiveFormat(SHORT sQId, SHORT sFormat, VARIANT_BOOL bOnOff) = 0;
    virtual HRESULT DeleteMessageFromQ(SHORT sQId, LONG lCompId, LONG lMsgId) = 0;
    virtual HRESULT SendMessagingMessage(SHORT sQId, LONG lCompId, SHORT sFormat, SHORT sMsgType, SHORT sMsgSubType,
                                         SHORT sListType, BSTR bstrDestination, BSTR bstrText, SHORT sPriority,
                                         LONG lCode, VARIANT vtAddlData) = 0;
    virtual HRESULT GetReceiveFormat(SHORT sQId, SHORT sFormat, VARIANT_BOOL* pbOnOff) = 0;
    virtual HRESULT GetOriginatorName(SHORT sQId, LONG lCompId, LONG lMsgId, BSTR* pbstrOriginatorName) = 0;
    virtual HRESULT GetDefaultComponentId(LONG* plCompId) = 0;
    virtual HRESULT ResolveUsers(VARIANT vtArrOfNames) = 0;
    virtual HRESULT SetProxy(SHORT sProxyType, SHORT sServerPort, BSTR bstrProxyName, SHORT sProxyPort,
                             SHORT sDNSResolve, BSTR bstrProxyUser, BSTR bstrProxyPW) = 0;
    virtual HRESULT get_TextHeaderOn(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_TextHeaderOn(VARIANT_BOOL value) = 0;
    virtual HRESULT InitList(SHORT sListType) = 0;
    virtual HRESULT UpdateList(SHORT sListType, VARIANT_BOOL bActivate) = 0;
    virtual HRESULT StoreList(SHORT sListType, VARIANT* pvtStorageData) = 0;
    virtual HRESULT DeleteList(SHORT sListType) = 0;
    virtual HRESULT AddToListStorageFmt(SHORT sListType, SHORT sObject, SHORT sObjectType, BSTR bstrId,
                                        BSTR bstrShortName, BSTR bstrNickName, VARIANT* pvtStorageData) = 0;
    virtual HRESULT StoreListOfLists(BSTR bstrListOfLists) = 0;
    virtual HRESULT GetListOfLists(BSTR* pbstrListOfLists) = 0;
    virtual HRESULT get_DirectorySupport(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetDirectories(VARIANT* pvtArrOfNames) = 0;
    virtual HRESULT GetDirectoryContent(BSTR bstrDirectoryName, BSTR bstrStartAt) = 0;

protected:
    ~IVyxMessenger() = default;
};

inline constexpr const char* kMessengerModule = "QanPrly";

// The base of a caller's event sink: IUnknown for the events' interface, the
// count atomic (the sink's references may be taken and dropped on the
// messenger's threads), the type lookups refused; the caller answers Invoke.
// Made with a count of 0.
class MessengerEventSink : public plat::IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != plat::IID_IUnknown && iid != plat::IID_IDispatch && iid != DIID__IVyxMessengerEvents)
            return E_NOINTERFACE;
        *object = static_cast<plat::IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_FAIL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_FAIL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override { return E_FAIL; }

protected:
    virtual ~MessengerEventSink() = default;

private:
    std::atomic<ULONG> refs_{0};
};

} // namespace prly

// The connection of a messenger works on the thread that made it, which
// pumps it from its message loop through this export of the messenger's
// module (found by name): handles what is ready, waiting at most timeoutMs.
// The messenger's events reach its sinks here, on that thread.
// E_INVALIDARG for an object that is no messenger of that module.
QAN_EXPORT_C HRESULT vyxprly_messengerPump(plat::IUnknown* messenger, DWORD timeoutMs);
