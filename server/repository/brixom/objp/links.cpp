// server/repository/brixom/objp/links.cpp — configuration links (kind 3),
// one custom object each, its key the link's parent path and child.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/util/safestring.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace objp;

namespace {

constexpr std::size_t kLinkTextSize = 257;

}  // namespace

HRESULT objp::vyxobjp_CfgLinkObjWrite(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_CfgLinkObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        const DataObjCfgLinkView* link = cfgLinkView(data.get());
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey, true);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjLongString1", link->achParent, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString1", link->achChild, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjInteger1", std::to_string(link->lNumber).c_str(), props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjLongString2", link->achText, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_CustomObjectSetDefaultAccess(custom.p, context->library);
        return hr;
    }));
}

HRESULT objp::vyxobjp_CfgLinkObjRead(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_CfgLinkObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, data->achTypeName, data->achKey, false);
        if (FAILED(hr))
            return hr;
        DataObjCfgLinkView* link = cfgLinkView(data.get());
        std::memset(link->achParent, 0, sizeof link->achParent);
        std::memset(link->achChild, 0, sizeof link->achChild);
        std::memset(link->achText, 0, sizeof link->achText);
        link->lNumber = 0;
        vyxobjp_PropertyGetText(link->achParent, sizeof link->achParent, "brxCustObjLongString1", props.p);
        vyxobjp_PropertyGetText(link->achChild, sizeof link->achChild, "brxCustObjString1", props.p);
        char number[24] = {};
        if (SUCCEEDED(vyxobjp_PropertyGetText(number, sizeof number, "brxCustObjInteger1", props.p)))
            link->lNumber = std::atol(number);
        vyxobjp_PropertyGetText(link->achText, kLinkTextSize, "brxCustObjLongString2", props.p);
        return vyxobjp_RefillUnderCallersHeader(object, data.get());
    }));
}
