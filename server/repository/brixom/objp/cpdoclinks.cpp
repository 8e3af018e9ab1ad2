// server/repository/brixom/objp/cpdoclinks.cpp — compound-document links
// (kind 4), one custom object of type "VYX_REL" each, keyed by the parent
// and child parts of the link.
//
// The custom object keeps the link's coded text, its two key parts and its
// three numbers. The relation type and link property of a relation link have
// no property of their own: the coded text carries them as well, and they are
// taken from there again when the link is read, so that they are not lost.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/util/safestring.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace objp;

namespace {

constexpr const char* kRelationType = "VYX_REL";
constexpr long kCpDocTagRelationType = 100;
constexpr long kCpDocTagLinkProperty = 101;

// The value of a field of a keyed text ("tag 0x05 value 0x04 ..."), trimmed
// of blanks; empty when the text has no such field.
std::string cpdocFieldValue(std::string_view text, long tag)
{
    while (!text.empty()) {
        const std::size_t end = text.find(kFieldEnd);
        const std::string_view field = text.substr(0, end);
        const std::size_t mark = field.find(kNameJoin);
        if (mark != std::string_view::npos && std::atol(std::string(field.substr(0, mark)).c_str()) == tag) {
            std::string_view value = field.substr(mark + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            while (!value.empty() && value.back() == ' ')
                value.remove_suffix(1);
            return std::string(value);
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

std::string cpdocNumber(LONG value) { return std::to_string(value); }

LONG cpdocReadNumber(const char* name, brx::IBrxProperties* props)
{
    char text[24] = {};
    return SUCCEEDED(vyxobjp_PropertyGetText(text, sizeof text, name, props)) ? std::atol(text) : 0;
}

}  // namespace

HRESULT objp::vyxobjp_CpDocLinkObjWrite(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_CpDocLinkObjWrite");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        const auto* link = reinterpret_cast<const DataObjCpDoc*>(data.get());
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, kRelationType, data->achKey, true);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString4", link->achParent, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString1", link->achChild, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjText1", link->achText, props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString2", cpdocNumber(link->lCommandId).c_str(), props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString5", cpdocNumber(link->lSequence).c_str(), props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_PropertySetText("brxCustObjString3", cpdocNumber(link->lRelationFromFlag).c_str(), props.p);
        if (SUCCEEDED(hr))
            hr = vyxobjp_CustomObjectSetDefaultAccess(custom.p, context->library);
        return hr;
    }));
}

HRESULT objp::vyxobjp_CpDocLinkObjRead(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context)
{
    Operation op(context, "vyxobjp_CpDocLinkObjRead");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        plat::ComRef<brx::IBrxCustomObject> custom;
        plat::ComRef<brx::IBrxProperties> props;
        hr = vyxobjp_CustomObjectOpen(&custom.p, &props.p, context->library, kRelationType, data->achKey, false);
        if (FAILED(hr))
            return hr;
        auto* link = reinterpret_cast<DataObjCpDoc*>(data.get());
        std::memset(link->achText, 0, sizeof link->achText);
        std::memset(link->achRelation, 0, sizeof link->achRelation);
        std::memset(link->achParent, 0, sizeof link->achParent);
        std::memset(link->achChild, 0, sizeof link->achChild);
        vyxobjp_PropertyGetText(link->achParent, sizeof link->achParent, "brxCustObjString4", props.p);
        vyxobjp_PropertyGetText(link->achChild, sizeof link->achChild, "brxCustObjString1", props.p);
        vyxobjp_PropertyGetText(link->achText, sizeof link->achText, "brxCustObjText1", props.p);
        link->lCommandId = cpdocReadNumber("brxCustObjString2", props.p);
        link->lSequence = cpdocReadNumber("brxCustObjString5", props.p);
        link->lRelationFromFlag = cpdocReadNumber("brxCustObjString3", props.p);
        const std::string property = cpdocFieldValue(link->achText, kCpDocTagLinkProperty);
        if (!property.empty()) {
            const std::string relation =
                cpdocFieldValue(link->achText, kCpDocTagRelationType) + kNameJoin + property;
            vyxutil_utlSafeStrcpy(link->achRelation, sizeof link->achRelation, relation.c_str());
        }
        return vyxobjp_RefillUnderCallersHeader(object, data.get());
    }));
}

HRESULT objp::vyxobjp_CpDocLinkObjDelete(ObjectCmd* /*request*/, DmObj* object, ObjpContext* context, bool)
{
    Operation op(context, "vyxobjp_CpDocLinkObjDelete");
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        DataObjPtr data;
        HRESULT hr = dataFromObject(&data, object);
        if (FAILED(hr))
            return hr;
        return vyxobjp_CustomObjectDelete(data->achKey, vyxDmObjTypeCpDocLink, false, context);
    }));
}
