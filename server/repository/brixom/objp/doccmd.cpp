// server/repository/brixom/objp/doccmd.cpp — document commands (kind 78)
// against the repository: add, copy, check-out, check-in, cancel, delete,
// archive, index, permanence, profiles, security, information, passwords,
// version history and the online limit.
//
// Every command fetches its document anew and releases it before it
// returns; the results go back in the command record. A failure of the
// repository is recorded in the command's error block with its text.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/util/encryption.h"
#include "core/util/formatmsg.h"
#include "core/util/oleauto.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace objp;

namespace {

// Returned when a check-out yields no path, or when the path from a copy or check-out is not a
// regular file. It does not pass through recorded(), so vyxobjp_DocCmd is what may put it in the
// error block.
constexpr HRESULT kNoContentFile = plat::hresult(0x80044A01);
// A byte offset from the start of the DocCmd record, used by optionD alone. It is tied to the
// layout of DocCmd: if a member ahead of that place changes size, this number has to change with
// it, and the compiler will not notice.
constexpr LONG kOptionFourthOffset = 1948;
constexpr UINT kMsgSystemSuffix = 8222;

// The check-out properties that a profile's third list carries: a row with a
// count stands for its name followed by 1, 2, ... up to the count.
struct CheckoutRow {
    // The property name is complete when count is 0; otherwise it is a stem. The row
    // "brxCheckoutCustom" with 100 stands for brxCheckoutCustom1 up to brxCheckoutCustom100.
    const char* name;
    int count;
};
constexpr CheckoutRow kCheckoutRows[] = {
    {"brxCheckoutComment", 0}, {"brxCheckoutCustom", 100}, {"brxCheckoutDate", 0},   {"brxCheckoutDocId", 0},
    {"brxCheckoutGroup", 0},   {"brxCheckoutMvCustom", 10}, {"brxCheckoutPath", 0},  {"brxCheckoutProtected", 0},
    {"brxCheckoutType", 0},    {"brxCheckoutUser", 0},      {"brxCheckoutVerId", 0}, {"brxCheckoutWsAddress", 0},
};
// Serves both as the value size recorded in each check-out attribute and as the read limit in
// addCheckoutProperty.
constexpr LONG kCheckoutValueSize = 257;
// Bit 0 of a check-in's flag word: the file replaces the current version's.
constexpr LONG kCheckinKeepVersion = 1;

// The four options are plain fields of the record whose meaning depends on the command. A and B
// steer indexing in add, check-in and index; for set-profile a non-zero B asks for the index step
// afterwards.
LONG& optionA(DocCmd* c) { return c->lUseIndex; }
LONG& optionB(DocCmd* c) { return c->lIndex; }
// C changes its meaning most: permission bits for add, bit 0 for a check-out without a file, bit 0
// for a check-in that keeps the version, the wanted state for archive and permanence, a maximum
// count for the version history, the rebuild switch for get-profile, and the list flags for a
// blank profile.
LONG& optionC(DocCmd* c) { return c->args.lCmdFlags; }
// D is the limit for the online limit command and the list flags for get-profile. It is reached by
// offset, and the returned reference points into the record itself.
LONG& optionD(DocCmd* c) { return *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(c) + kOptionFourthOffset); }
VyxErrorBlock* errorOf(DocCmd* c) { return reinterpret_cast<VyxErrorBlock*>(c->errorDesc); }
char* itemIdOf(DocCmd* c) { return c->docId.id.brixom.achItemId; }
char* versionIdOf(DocCmd* c) { return c->docId.id.brixom.achVersionId; }

// A failure of the repository, recorded with its text.
HRESULT recorded(DocCmd* command, HRESULT hr, ObjpContext* context)
{
    // Only a failure touches the error block. The code is handed back unchanged, so a call can be
    // wrapped in place. Whatever comes back from fetch() has been through here already, which is
    // why callers finish with that result directly.
    if (FAILED(hr))
        vyxobjp_SetVyxError(errorOf(command), hr, context);
    return hr;
}

// Gets the document named by the command's item id. With current set, an empty version id is
// passed whatever the record holds; otherwise the record's own version id is used.
HRESULT fetch(brx::IBrxDocument** document, DocCmd* command, ObjpContext* context, bool current = false)
{
    return recorded(command,
                    vyxdocumentp_DocumentObjectGet(document, itemIdOf(command), current ? "" : versionIdOf(command),
                                                   context),
                    context);
}

HRESULT currentVersion(brx::IBrxVersion** version, brx::IBrxDocument* document)
{
    *version = nullptr;
    const HRESULT hr = document->get_CurrentVersion(version);
    // Success with a null pointer becomes E_FAIL, so callers may use the version after testing the
    // result alone.
    return SUCCEEDED(hr) && !*version ? E_FAIL : hr;
}

// The document's save setting is 0 while a version operation runs, and its
// own value again afterwards, also when the operation failed.
class SaveSettingGuard {
public:
    // A constructor cannot return a failure, so each of the three steps runs only if the one
    // before succeeded and the outcome is kept for result(). Callers test it before they start the
    // version operation. The Save is part of the change: it stores the 0 before the operation
    // begins.
    explicit SaveSettingGuard(brx::IBrxDocument* document) : document_(document)
    {
        result_ = document_->get_SaveSetting(&saved_);
        if (SUCCEEDED(result_))
            result_ = document_->put_SaveSetting(0);
        if (SUCCEEDED(result_))
            result_ = document_->Save(missingArg());
    }
    // The guard holds a plain pointer without a reference of its own. It must therefore be
    // declared after the document's ComRef, so that it is destroyed first, and the document must
    // not be dropped while the guard lives.
    ~SaveSettingGuard() { restore(); }
    SaveSettingGuard(const SaveSettingGuard&) = delete;
    SaveSettingGuard& operator=(const SaveSettingGuard&) = delete;
    HRESULT result() const { return result_; }
    HRESULT restore()
    {
        // Covers a second call as well as a guard whose set-up failed; both return S_OK without
        // touching the document.
        if (restored_ || FAILED(result_))
            return S_OK;
        // Set before the calls, so that the destructor does not try again after an explicit
        // restore() that failed. Callers in this file go on with the result of the version
        // operation, not with that of the restore.
        restored_ = true;
        HRESULT hr = document_->put_SaveSetting(saved_);
        if (SUCCEEDED(hr))
            hr = document_->Save(missingArg());
        return hr;
    }

private:
    brx::IBrxDocument* document_;
    LONG saved_ = 0;
    HRESULT result_ = S_OK;
    bool restored_ = false;
};

// Stores a returned content path as the command's full path, folder and file name.
HRESULT takeReturnedPath(DocCmd* command, const std::string& path)
{
    std::error_code ec;
    // The error_code overload reports a bad path as false rather than by an exception. Nothing in
    // the command is changed unless the file is there.
    if (!std::filesystem::is_regular_file(path, ec))
        return kNoContentFile;
    // The three fields are filled from the same path, so they agree even if the file was stored
    // under another folder or name than the caller had asked for. For /work/in/a.txt they become
    // the whole path, /work/in and a.txt.
    vyxutil_utlSafeStrcpy(command->achFullFileSpec, sizeof command->achFullFileSpec, path.c_str());
    const std::filesystem::path p(path);
    vyxutil_utlSafeStrcpy(command->achWorkingFolder, sizeof command->achWorkingFolder,
                          p.parent_path().string().c_str());
    vyxutil_utlSafeStrcpy(command->achFileName, sizeof command->achFileName, p.filename().string().c_str());
    return S_OK;
}

void defaultFileName(DocCmd* command, brx::IBrxDocument* document)
{
    // A name given by the caller wins. The result of the read is not looked at, so the name may
    // still be empty afterwards.
    if (!command->achFileName[0])
        documentPropertyGetText(command->achFileName, sizeof command->achFileName, document, "brxVerFileName", false);
}

// Lets go of the document early and leaves the ComRef ready to be filled again. This matters
// wherever &document.p is passed to a second fetch, which would otherwise write over a pointer
// that is still held. An empty ComRef is accepted.
void dropDocument(plat::ComRef<brx::IBrxDocument>* document)
{
    if (brx::IBrxDocument* held = document->release())
        held->Release();
}

// A null text gives an empty string. The caller owns the result and frees it with SysFreeString
// after the call it was made for.
BSTR bstrOf(const char* text) { return plat::bstrFromUtf8(text ? text : ""); }

// ---- Profiles -----------------------------------------------------------------------------

HRESULT attributeFromDescription(ProfileAttr* attr, brx::IBrxPropertyDescription* description, DWORD listMarker)
{
    *attr = ProfileAttr{};
    NameEntry names{};
    HRESULT hr = vyxobjp_PropertyDescriptionNameAndLabel(&names, description);
    if (FAILED(hr))
        return hr;
    vyxutil_utlSafeStrcpy(attr->achName, sizeof attr->achName, names.achName);
    vyxutil_utlSafeStrcpy(attr->achDisplayName, sizeof attr->achDisplayName, names.achDisplayName);
    // The lambda keeps the first failure in hr and answers false, so the flags can be gathered
    // without a test after each call. The sum of failures is checked once, before the flags are
    // stored.
    const auto state = [&](LONG n) {
        VARIANT_BOOL on = VARIANT_FALSE;
        const HRESULT h = description->GetState(n, &on);
        if (FAILED(h) && SUCCEEDED(hr))
            hr = h;
        return SUCCEEDED(h) && on == VARIANT_TRUE;
    };
    DWORD flags = 0;
    if (state(5))
        flags |= 1u << 0;
    if (state(8))
        flags |= 1u << 1;
    LONG type = 0;
    if (SUCCEEDED(hr))
        hr = description->get_Type(&type);
    if (type == brx::kPropertyInteger)
        flags |= 1u << 2;
    else if (type == brx::kPropertyDate)
        flags |= 1u << 3;
    // The list number sits above the two state bits: list 0 gives 0, list 1 gives 4, and the
    // check-out list, which addCheckoutProperty marks itself, gives 8. With list 1 and both states
    // on, the word is 7.
    DWORD second = listMarker << 2;
    if (state(14))
        second |= 1u << 0;
    if (state(3))
        second |= 1u << 1;
    if (FAILED(hr))
        return hr;
    attr->dwFlags = flags;
    attr->dwLibTypeBits = second;
    LONG valueSize = 0;
    LONG oneValueSize = 0;
    hr = vyxobjp_PropertyValueSizes(&valueSize, &oneValueSize, description);
    if (FAILED(hr))
        return hr;
    attr->lValueSize = valueSize;
    attr->lDefinitionWord = oneValueSize;
    // The value is allocated as the last step, so the earlier returns leave no memory behind in
    // the attribute.
    return vyxdmobj_ProfileAttrAllocAndAssignString(&attr->pchValue, valueSize, nullptr);
}

// Frees the attribute itself when the list does not accept it, so callers only pass the result on.
HRESULT addAttribute(utlVyxList* list, ProfileAttr* attr)
{
    const HRESULT hr = vyxdmobj_ProfileAttrListAddAttr(list, attr);
    if (FAILED(hr))
        vyxdmobj_ProfileAttrFree(attr);
    return hr;
}

// Adds one check-out property to the profile's third list. A property that cannot be read is no
// failure: the function returns S_OK with *read false, and the caller uses that to find the end of
// a numbered series.
HRESULT addCheckoutProperty(DmObj* profile, brx::IBrxDocument* document, const std::string& name, bool* read)
{
    ProfileAttr attr{};
    vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(attr.achDisplayName, sizeof attr.achDisplayName, name.c_str());
    attr.lValueSize = kCheckoutValueSize;
    attr.dwLibTypeBits = 2u << 2;
    // One character longer than the size passed to the read. The vector starts zeroed, so the text
    // stays terminated.
    std::vector<char> value(kCheckoutValueSize + 1);
    *read = SUCCEEDED(documentPropertyGetText(value.data(), value.size() - 1, document, name.c_str(), false));
    if (!*read)
        return S_OK;
    HRESULT hr = vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, value.data());
    return FAILED(hr) ? hr : addAttribute(profileList(profile, 2), &attr);
}

}  // namespace

HRESULT objp::vyxdocumentp_ProfileCreateBlankProfile(DmObj* profile, LONG flags, const DocIdBrixom* id,
                                                     ObjpContext* context)
{
    // Builds the lists without document values for the first two: bit 0 of flags asks for the
    // properties that are not system ones (list 0), bit 1 for the system ones (list 1), bit 2 for
    // the check-out properties (list 2). Flags 5 thus fills lists 0 and 2. The third list is read
    // from a document and so needs an id.
    Operation op(context, "vyxdocumentp_ProfileCreateBlankProfile");
    if (!profile || !context || !context->library)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        // Starts the record afresh, so a profile that still owns lists has to be freed by the
        // caller first, as the rebuild in vyxdocumentp_ProfileGetByDocId does.
        vyxdmobj_ObjectInitialize(profile, vyxLibTypeBrixomDS, vyxDmObjTypeDocProfile, nullptr);
        plat::ComRef<brx::IBrxCollection> descriptions;
        HRESULT hr = context->library->GetPropertyDescriptions(brx::kTypeDocument, missingArg(), &descriptions.p);
        if (FAILED(hr) || !descriptions.p)
            return FAILED(hr) ? hr : E_FAIL;
        LONG count = 0;
        hr = descriptions->get_Count(&count);
        // The repository's collections count from 1, so the last index is count itself.
        for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
            plat::ComRef<plat::IDispatch> item;
            plat::ComRef<brx::IBrxPropertyDescription> description;
            hr = descriptions->get_Item(plat::Variant::ofI4(i), &item.p);
            if (SUCCEEDED(hr) && item.p)
                hr = item->QueryInterface(brx::IID_IBrxPropertyDescription, description.out());
            if (FAILED(hr))
                break;
            VARIANT_BOOL system = VARIANT_FALSE;
            hr = description->GetState(13, &system);
            if (FAILED(hr))
                break;
            const bool isSystem = system == VARIANT_TRUE;
            // Each description belongs to exactly one of the two lists and is skipped when the
            // flag for that list is absent. With flags 0 every description is skipped and the
            // lists stay empty, which is still a success.
            if (!((isSystem && (flags & 2)) || (!isSystem && (flags & 1))))
                continue;
            ProfileAttr attr{};
            hr = attributeFromDescription(&attr, description.p, isSystem ? 1 : 0);
            if (SUCCEEDED(hr))
                hr = addAttribute(profileList(profile, isSystem ? 1 : 0), &attr);
        }
        // Without an item id the check-out list is left out silently, even if bit 2 is set. The
        // blank profile command relies on this, since it passes a null id.
        if (FAILED(hr) || !(flags & 4) || !id || !id->achItemId[0])
            return hr;
        plat::ComRef<brx::IBrxDocument> document;
        hr = vyxdocumentp_DocumentObjectGet(&document.p, id->achItemId, id->achVersionId, context);
        if (FAILED(hr))
            return hr;
        for (const CheckoutRow& row : kCheckoutRows) {
            bool read = false;
            if (!row.count) {
                hr = addCheckoutProperty(profile, document.p, row.name, &read);
            } else {
                // The first number that cannot be read ends the series. If brxCheckoutCustom1 to
                // brxCheckoutCustom3 exist and the fourth does not, three attributes are added and
                // the other 96 names are not asked for.
                for (int n = 1; SUCCEEDED(hr) && n <= row.count; ++n) {
                    hr = addCheckoutProperty(profile, document.p, row.name + std::to_string(n), &read);
                    if (!read)
                        break;
                }
            }
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }));
}

HRESULT objp::vyxdocumentp_ProfileGetByDocId(DmObj* profile, const DocIdBrixom* id, bool rebuild, LONG flags,
                                             ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_ProfileGetByDocId");
    if (!profile || !id)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        plat::ComRef<brx::IBrxDocument> document;
        HRESULT hr = vyxdocumentp_DocumentObjectGet(&document.p, id->achItemId, id->achVersionId, context);
        if (FAILED(hr))
            return hr;
        const bool checkedOut = documentFlagProperty(document.p, "brxDocCurVerCheckedOut");
        const bool noContent = withoutContent(document.p);
        const bool available = documentFlagProperty(document.p, "brxVerAvailStat");
        // A profile counts as empty if it is not yet a document profile or if its three lists have
        // no entries. The type is tested first, because the lists mean something only in a record
        // of that type.
        const bool empty = profile->hdr.objType != vyxDmObjTypeDocProfile ||
                           (profileList(profile, 0)->dwNumInList == 0 && profileList(profile, 1)->dwNumInList == 0 &&
                            profileList(profile, 2)->dwNumInList == 0);
        if (empty) {
            // Only a profile built from empty gets the check-out list added for a checked-out
            // document. A rebuild takes the caller's flags as they are, and a filled profile
            // without rebuild keeps its attributes and merely has their values read again.
            hr = vyxdocumentp_ProfileCreateBlankProfile(profile, checkedOut ? (flags | 4) : flags, id, context);
        } else if (rebuild) {
            vyxdmobj_DocProfileFree(profile);
            hr = vyxdocumentp_ProfileCreateBlankProfile(profile, flags, id, context);
        }
        if (FAILED(hr))
            return hr;
        auto* p = reinterpret_cast<DocProfileBrixom*>(profile);
        vyxutil_utlSafeStrcpy(p->achItemId, sizeof p->achItemId, id->achItemId);
        // Without a version id in the request the profile is given the document's current version
        // number, so that it still names the version its values came from.
        if (id->achVersionId[0])
            vyxutil_utlSafeStrcpy(p->achVersionId, sizeof p->achVersionId, id->achVersionId);
        else
            documentPropertyGetText(p->achVersionId, sizeof p->achVersionId, document.p, "brxDocCurVerNum", false);
        profileValuesRead(profile, document.p);
        DWORD& f = profileFlags(profile);
        // Bits 1 to 3 are computed anew and the rest of the word is kept. A checked-out document
        // that has content and is available gets 2 + 8 = 10 in these bits; a bit left from an
        // earlier read does not survive.
        f = (f & ~0xEu) | (checkedOut ? 2u : 0u) | (noContent ? kDocProfileNoContent : 0u) | (available ? 8u : 0u);
        return S_OK;
    }));
}

namespace {

// Fills the required properties that have no value (before a save of content).
HRESULT fillRequired(brx::IBrxDocument* document, DmObj* profile)
{
    plat::ComRef<brx::IBrxProperties> properties;
    HRESULT hr = document->get_Properties(&properties.p);
    if (FAILED(hr) || !properties.p)
        return FAILED(hr) ? hr : E_FAIL;
    LONG count = 0;
    hr = properties->get_Count(&count);
    for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        plat::ComRef<brx::IBrxProperty> property;
        // A property or description that cannot be read is passed over without setting hr, so one
        // such entry does not stop the save. Only failures put in hr end the loop, through its
        // condition.
        if (FAILED(properties->get_Item(plat::Variant::ofI4(i), &property.p)) || !property.p)
            continue;
        plat::ComRef<brx::IBrxPropertyDescription> description;
        if (FAILED(property->get_Description(&description.p)) || !description.p)
            continue;   // a property without a description is the repository's own
        VARIANT_BOOL required = VARIANT_FALSE;
        if (FAILED(description->GetState(5, &required)) || required != VARIANT_TRUE)
            continue;
        BSTR nameText = nullptr;
        property->get_Name(&nameText);
        const std::string name = takeText(nameText);
        std::vector<char> current(kDocPropertyTextSize);
        propertyValueAsText(current.data(), current.size(), property.p, false);
        if (current[0]) {
            // A property that has a value is left alone, except the name, which is written back
            // with the value it already has.
            if (name == "brxName")
                hr = propertyValueSetText(property.p, name.c_str(), current.data());
            continue;
        }
        // The value is looked for in a fixed order: the profile's attribute if it is not empty and
        // marked to be applied, then the default of the description, then the item id for brxName
        // only, and at last a single space.
        std::string value;
        ProfileAttr* attr = nullptr;
        if (profile && SUCCEEDED(vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), profile)) && attr &&
            attr->pchValue.get() && attr->pchValue.get()[0] && (attr->dwFlags & kProfileAttrApply)) {
            value = attr->pchValue.get();
        } else {
            plat::Variant fallback;
            char text[kDocPropertyTextSize] = {};
            if (SUCCEEDED(description->get_DefaultValue(&fallback)) && fallback.vt != plat::VT_NULL &&
                fallback.vt != plat::VT_EMPTY && SUCCEEDED(vyxutil_oleGetStringFromVariant(text, sizeof text, &fallback)))
                value = text;
        }
        if (value.empty() && name == "brxName")
            documentPropertyGetText(current.data(), current.size(), document, "brxId", false), value = current.data();
        if (value.empty()) {
            // The result is deliberately not put in hr: a property of another type may refuse a
            // space, and that does not end the loop.
            propertyValueSetText(property.p, name.c_str(), " ");   // a text property at least
            continue;
        }
        hr = propertyValueSetText(property.p, name.c_str(), value.c_str());
    }
    return hr;
}

HRESULT applySecurity(DocCmd* command, brx::IBrxDocument* document)
{
    // No list means that the caller wants no change, so the permissions are not even fetched.
    // docCmdSecurity therefore has to check for the list itself.
    utlVyxList* list = command->pSecurity.get();
    if (!list)
        return S_OK;
    plat::ComRef<brx::IBrxPermissions> permissions;
    HRESULT hr = document->get_Permissions(&permissions.p);
    if (FAILED(hr) || !permissions.p)
        return FAILED(hr) ? hr : E_FAIL;
    return vyxobjp_SecurityListWrite(permissions.p, list);
}

HRESULT addPermission(brx::IBrxDocument* document, const std::string& grantee, LONG type, LONG level)
{
    plat::ComRef<brx::IBrxPermissions> permissions;
    HRESULT hr = document->get_Permissions(&permissions.p);
    if (FAILED(hr) || !permissions.p)
        return FAILED(hr) ? hr : E_FAIL;
    BSTR name = bstrOf(grantee.c_str());
    plat::ComRef<brx::IBrxPermission> added;
    hr = permissions->Add(name, type, level, &added.p);
    // Freed before the result is looked at, so a refused permission does not leak the name.
    plat::SysFreeString(name);
    return hr;
}

// Brings the caller's profile up to date after a command. It fetches the document by the ids in
// the record, so these must be final by now. Rebuild is off and the flags are 0: a filled profile
// keeps its attributes, and an empty one gets at most the check-out list.
HRESULT refreshProfile(DocCmd* command, ObjpContext* context)
{
    DmObj* profile = command->pProfile.get();
    return profile ? vyxdocumentp_ProfileGetByDocId(profile, &command->docId.id.brixom, false, 0, context) : S_OK;
}

HRESULT createDocument(brx::IBrxDocument** document, const std::string& className, bool withContent,
                       ObjpContext* context)
{
    plat::ComRef<plat::IDispatch> made;
    // The third argument is left missing for a document with content and is 1 for one without. The
    // choice is made here, at creation, and docCmdAdd has to pass the matching file argument to
    // SaveWithContent later.
    HRESULT hr = context->library->CreateObject(brx::kTypeDocument, textArg(className),
                                                withContent ? missingArg() : plat::Variant::ofI4(1), &made.p);
    if (FAILED(hr) || !made.p)
        return FAILED(hr) ? hr : E_FAIL;
    // The caller receives a reference of its own; the one in made is released on return.
    return made->QueryInterface(brx::IID_IBrxDocument, reinterpret_cast<void**>(document));
}

HRESULT docCmdAdd(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdAdd");
    // An id left in the record from an earlier use must not stay: the ids are filled in step by
    // step below, and the first fetch relies on an empty version id.
    std::memset(&command->docId, 0, sizeof command->docId);
    command->docId.lLibType = vyxLibTypeBrixomDS;
    DmObj* profile = command->pProfile.get();
    char className[kDocPropertyTextSize] = {};
    ProfileAttr* type = nullptr;
    // The class comes from the profile only if the attribute has a value and is marked to be
    // applied. In all other cases the library's default class is used.
    if (profile && SUCCEEDED(vyxdmobj_DocProfileGetAttrPtr(&type, "brxDocType", profile)) && type &&
        type->pchValue.get() && type->pchValue.get()[0] && (type->dwFlags & kProfileAttrApply))
        vyxutil_utlSafeStrcpy(className, sizeof className, type->pchValue.get());
    else
        vyxobjp_CatalogGetDefaultClass(className, sizeof className, context);
    const bool withContent = command->achFullFileSpec[0] != 0;
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = createDocument(&document.p, className, withContent, context);
    // A class that the repository does not accept is replaced by the default class, and the second
    // attempt decides. The caller gets no notice of the replacement.
    if (FAILED(hr)) {
        char fallback[kDocPropertyTextSize] = {};
        vyxobjp_CatalogGetDefaultClass(fallback, sizeof fallback, context);
        hr = createDocument(&document.p, fallback, withContent, context);
    }
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    hr = documentPropertyGetText(itemIdOf(command), sizeof command->docId.id.brixom.achItemId, document.p, "brxId",
                                 false);
    if (SUCCEEDED(hr))
        hr = fillRequired(document.p, profile);
    if (SUCCEEDED(hr))
        hr = profileValuesSet(profile, document.p);
    // The save setting is handled by hand here, because the document is dropped and fetched anew
    // between setting it to 0 and putting the old value back, and a SaveSettingGuard is bound to
    // one document pointer.
    LONG saved = 0;
    if (SUCCEEDED(hr))
        hr = document->get_SaveSetting(&saved);
    if (SUCCEEDED(hr))
        hr = document->put_SaveSetting(0);
    if (SUCCEEDED(hr)) {
        // Option A at 0 gives the base value 2. Otherwise 16 is added when option B is set and 32
        // when it is not, giving 18 or 34. docCmdCheckin uses the same scheme.
        const LONG flags = optionA(command) == 0 ? 2 : optionB(command) ? 18 : 34;
        hr = document->SaveWithContent(withContent ? textArg(command->achFullFileSpec) : missingArg(), flags);
    }
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    // The item id of a new document is known only once it is saved.
    documentPropertyGetText(itemIdOf(command), sizeof command->docId.id.brixom.achItemId, document.p, "brxId", false);
    // The pointer has to be given up before fetch fills it again. The fetch then uses the item id
    // just read, with the version id still empty.
    dropDocument(&document);
    hr = fetch(&document.p, command, context);
    if (FAILED(hr))
        return op.finish(hr);
    hr = document->put_SaveSetting(saved);
    if (SUCCEEDED(hr))
        hr = document->Save(missingArg());
    if (SUCCEEDED(hr))
        hr = documentPropertyGetText(versionIdOf(command), sizeof command->docId.id.brixom.achVersionId, document.p,
                                     "brxVerId", false);
    const LONG options = optionC(command);
    // Bit 0 asks for a permission for the library's general group, with its level in bits 1 to 3;
    // bit 4 asks for full rights for the current user. For 0x17 the level is (23 >> 1) & 7 = 3,
    // and both permissions are added.
    if (SUCCEEDED(hr) && (options & 1)) {
        const LONG level = (options >> 1) & 7;
        // Three bits can hold 0 to 7, so a level above the highest one known is refused rather
        // than passed on.
        if (level > brx::kLevelFull)
            return op.finish(E_FAIL);
        char group[257] = {};
        hr = vyxobjp_CatalogGetProperty(group, sizeof group, "brxLibGeneralGroup", context->library);
        if (SUCCEEDED(hr))
            hr = addPermission(document.p, group, brx::kTypeGroup, level);
    }
    if (SUCCEEDED(hr) && (options & 0x10)) {
        BSTR user = nullptr;
        hr = context->library->get_UserName(&user);
        const std::string name = takeText(user);
        if (SUCCEEDED(hr))
            hr = addPermission(document.p, name, brx::kTypeUser, brx::kLevelFull);
    }
    if (SUCCEEDED(hr))
        hr = profileValuesSet(profile, document.p);
    if (SUCCEEDED(hr))
        hr = applySecurity(command, document.p);
    // One save follows the permissions, the profile values and the security list, and it is
    // reached only if all of them succeeded.
    if (SUCCEEDED(hr))
        hr = document->Save(missingArg());
    dropDocument(&document);
    if (SUCCEEDED(hr))
        hr = refreshProfile(command, context);
    return op.finish(recorded(command, hr, context));
}

HRESULT docCmdCopy(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdCopy");
    // Cleared at the start, so that after a failure, or when no path comes back, the record does
    // not show a path from an earlier command.
    std::memset(command->achFullFileSpec, 0, sizeof command->achFullFileSpec);
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context);
    if (FAILED(hr))
        return op.finish(hr);
    defaultFileName(command, document.p);
    plat::ComRef<brx::IBrxVersion> version;
    hr = currentVersion(&version.p, document.p);
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    SaveSettingGuard guard(document.p);
    if (FAILED(guard.result()))
        return op.finish(recorded(command, guard.result(), context));
    BSTR folder = bstrOf(command->achWorkingFolder);
    BSTR file = bstrOf(command->achFileName);
    BSTR path = nullptr;
    hr = version->Copy(folder, file, 4, &path);
    plat::SysFreeString(folder);
    plat::SysFreeString(file);
    const std::string returned = takeText(path);
    guard.restore();
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    // An empty path is accepted as success here and leaves the full path empty. docCmdCheckout
    // treats the same case as a failure, because there the caller expects a file to work on.
    return op.finish(returned.empty() ? S_OK : takeReturnedPath(command, returned));
}

HRESULT docCmdCheckout(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdCheckout");
    // A check-out concerns the current version, so a version id sent by the caller is dropped and
    // the document is fetched with current set.
    std::memset(versionIdOf(command), 0, sizeof command->docId.id.brixom.achVersionId);
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context, true);
    if (FAILED(hr))
        return op.finish(hr);
    SaveSettingGuard guard(document.p);
    if (FAILED(guard.result()))
        return op.finish(recorded(command, guard.result(), context));
    bool withoutFile = false;
    hr = documentState(document.p, brx::kStateWithoutContent, &withoutFile);
    plat::ComRef<brx::IBrxVersion> version;
    if (SUCCEEDED(hr))
        hr = currentVersion(&version.p, document.p);
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    defaultFileName(command, document.p);
    // A document without content has no file to hand over, and bit 0 of option C declines one.
    // Both take the plain check-out, which leaves the path fields other than the file name as they
    // were.
    if (withoutFile || (optionC(command) & 1)) {
        hr = version->CheckOut(0);
        guard.restore();
        return op.finish(recorded(command, hr, context));
    }
    BSTR folder = bstrOf(command->achWorkingFolder);
    BSTR file = bstrOf(command->achFileName);
    BSTR path = nullptr;
    hr = version->CheckOutCopy(folder, file, 4, &path);
    plat::SysFreeString(folder);
    plat::SysFreeString(file);
    const std::string returned = takeText(path);
    guard.restore();
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    return op.finish(returned.empty() ? kNoContentFile : takeReturnedPath(command, returned));
}

HRESULT docCmdCheckin(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdCheckin");
    std::memset(versionIdOf(command), 0, sizeof command->docId.id.brixom.achVersionId);
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context, true);
    if (FAILED(hr))
        return op.finish(hr);
    DmObj* profile = command->pProfile.get();
    {
        // The guard lives in a block of its own, so the save setting is back before the document
        // is dropped or saved again further down. Without the block the guard's pointer would
        // outlive the document that dropDocument releases.
        SaveSettingGuard guard(document.p);
        if (FAILED(guard.result()))
            return op.finish(recorded(command, guard.result(), context));
        plat::ComRef<brx::IBrxVersion> version;
        hr = currentVersion(&version.p, document.p);
        if (SUCCEEDED(hr))
            hr = fillRequired(document.p, profile);
        bool withoutFile = false;
        if (SUCCEEDED(hr))
            hr = documentState(document.p, brx::kStateWithoutContent, &withoutFile);
        if (FAILED(hr))
            return op.finish(recorded(command, hr, context));
        LONG flags;
        // The base is 2 with content and 4 without. Option A adds 16 if option B is set and 32 if
        // not: a document without content and with A set and B at 0 gets 36. The new-version flag
        // is put on top afterwards.
        if (optionA(command) == 0)
            flags = withoutFile ? 4 : 2;
        else if (optionB(command))
            flags = withoutFile ? 20 : 18;
        else
            flags = withoutFile ? 36 : 34;
        // The caller keeps the current version only by asking (bit 0 of the
        // command's flag word, as on the other library types); otherwise the
        // check-in adds a version, whatever the index options chose.
        if (!(optionC(command) & kCheckinKeepVersion))
            flags |= brx::kSaveNewVersion;
        std::string folder = command->achWorkingFolder;
        // Only one trailing backslash is removed, so "C:\Work\" and "C:\Work" name the same folder
        // in the call; an empty folder stays empty.
        if (!folder.empty() && folder.back() == '\\')
            folder.pop_back();
        BSTR folderText = bstrOf(folder.c_str());
        BSTR file = bstrOf(command->achFileName);
        hr = version->CheckIn(folderText, file, flags);
        plat::SysFreeString(folderText);
        plat::SysFreeString(file);
        if (FAILED(hr))
            return op.finish(recorded(command, hr, context));
    }
    // Read after the check-in, so it is the number of the version that is current now. It is kept
    // aside and goes into the record only when the profile and security have been saved; a failure
    // before that leaves the version id empty.
    char number[10] = {};
    documentPropertyGetText(number, sizeof number, document.p, "brxDocCurVerNum", false);
    // The second fetch and save are needed only if there is something to write. The document is
    // taken anew, so the values go to its state after the check-in.
    if (profile || command->pSecurity.get()) {
        dropDocument(&document);
        hr = fetch(&document.p, command, context, true);
        if (FAILED(hr))
            return op.finish(hr);
        if (profile)
            vyxdmobj_ProfileAttrListSetApplyFlag(profileList(profile, 1), 0, 1);
        hr = profileValuesSet(profile, document.p);
        if (SUCCEEDED(hr))
            hr = applySecurity(command, document.p);
        if (SUCCEEDED(hr))
            hr = document->Save(missingArg());
        if (FAILED(hr))
            return op.finish(recorded(command, hr, context));
    }
    // Must come before refreshProfile, which reads the version named in the record.
    if (number[0])
        vyxutil_utlSafeStrcpy(versionIdOf(command), sizeof command->docId.id.brixom.achVersionId, number);
    dropDocument(&document);
    hr = refreshProfile(command, context);
    return op.finish(recorded(command, hr, context));
}

HRESULT docCmdCancelCheckout(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdCancelCheckout");
    std::memset(versionIdOf(command), 0, sizeof command->docId.id.brixom.achVersionId);
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context, true);
    if (FAILED(hr))
        return op.finish(hr);
    bool allowed = false;
    hr = documentState(document.p, brx::kStateCancelAllowed, &allowed);
    // If the state says that cancelling is not allowed, hr is still a success: the command ends
    // without a change and without an error. Only a state that could not be read is reported as a
    // failure.
    if (FAILED(hr) || !allowed)
        return op.finish(recorded(command, hr, context));
    SaveSettingGuard guard(document.p);
    if (FAILED(guard.result()))
        return op.finish(recorded(command, guard.result(), context));
    plat::ComRef<brx::IBrxVersion> version;
    hr = currentVersion(&version.p, document.p);
    if (SUCCEEDED(hr))
        hr = version->CancelCheckOut(1);
    guard.restore();
    return op.finish(recorded(command, hr, context));
}

// A document that the user may not delete is not deleted: the refusal is the
// command's failure, so that callers keep its folder memberships and holds.
HRESULT docCmdDelete(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdDelete");
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context);
    if (SUCCEEDED(hr))
        hr = recorded(command, document->Delete(), context);
    return op.finish(hr);
}

// Archive (state 13, online) and permanence (state 32): option C set turns
// the flag on, 0 turns it off, each only when it is not so already.
HRESULT docCmdVersionFlag(DocCmd* command, ObjpContext* context, const char* name, LONG state,
                          HRESULT (brx::IBrxVersion::*put)(VARIANT_BOOL), bool onlineMeansClear)
{
    Operation op(context, name);
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context);
    if (FAILED(hr))
        return op.finish(hr);
    plat::ComRef<brx::IBrxVersion> version;
    bool set = false;
    hr = currentVersion(&version.p, document.p);
    if (SUCCEEDED(hr))
        hr = documentState(document.p, state, &set);
    if (SUCCEEDED(hr)) {
        // Any non-zero option C means on. For archiving, the property has the opposite sense:
        // archiving a document that is not archived calls put_Online with VARIANT_FALSE, while
        // making one permanent calls put_Permanent with VARIANT_TRUE. If the state already
        // matches, no call is made and the command succeeds.
        const bool wanted = optionC(command) != 0;
        if (wanted != set)
            hr = (version.p->*put)(onlineMeansClear ? (wanted ? VARIANT_FALSE : VARIANT_TRUE)
                                                    : (wanted ? VARIANT_TRUE : VARIANT_FALSE));
    }
    return op.finish(recorded(command, hr, context));
}

HRESULT docCmdIndex(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdIndex");
    // Option A has to be set for this command; otherwise it ends before the document is fetched.
    // This also holds when set-profile passes its record on to here.
    if (optionA(command) == 0)
        return op.finish(E_FAIL);
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context);
    if (FAILED(hr))
        return op.finish(hr);
    plat::ComRef<brx::IBrxVersion> version;
    hr = currentVersion(&version.p, document.p);
    if (SUCCEEDED(hr)) {
        if (optionB(command)) {
            hr = version->put_Indexed(VARIANT_FALSE);
        } else {
            bool indexed = false;
            hr = documentState(document.p, brx::kStateIndexed, &indexed);
            if (SUCCEEDED(hr) && indexed)
                hr = version->put_Indexed(VARIANT_TRUE);
        }
    }
    return op.finish(recorded(command, hr, context));
}

HRESULT docCmdSetProfile(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdSetProfile");
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context);
    if (FAILED(hr))
        return op.finish(hr);
    hr = profileValuesSet(command->pProfile.get(), document.p);
    if (SUCCEEDED(hr))
        hr = document->Save(missingArg());
    return op.finish(recorded(command, hr, context));
}

HRESULT docCmdSecurity(DocCmd* command, ObjpContext* context, bool set)
{
    Operation op(context, set ? "vyxdocumentp_docCmdSetSecurity" : "vyxdocumentp_docCmdGetSecurity");
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context);
    if (FAILED(hr))
        return op.finish(hr);
    // applySecurity takes a missing list for "no change", so without this test a set command with
    // no list would report success. For a get command the list is where the result goes.
    if (!command->pSecurity.get())
        return op.finish(E_INVALIDARG);
    if (set) {
        hr = applySecurity(command, document.p);
        if (SUCCEEDED(hr))
            hr = document->Save(missingArg());
    } else {
        plat::ComRef<brx::IBrxPermissions> permissions;
        hr = document->get_Permissions(&permissions.p);
        if (SUCCEEDED(hr) && permissions.p)
            hr = vyxobjp_SecurityListRead(command->pSecurity.get(), permissions.p);
    }
    return op.finish(recorded(command, hr, context));
}

HRESULT docCmdGetInfo(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdGetInfo");
    // Bit 0 of option C is an answer, not an input: it is cleared first and set again below if the
    // document or the version does not exist.
    optionC(command) &= ~1;
    plat::ComRef<brx::IBrxDocument> document;
    // The document is not obtained through fetch(), because that would record an error, and a
    // document that does not exist is a regular answer to this command.
    const HRESULT hr = vyxdocumentp_DocumentObjectGet(&document.p, itemIdOf(command), versionIdOf(command), context);
    if (SUCCEEDED(hr)) {
        command->docId.lLibType = vyxLibTypeBrixomDS;
        DWORD& flags = command->docId.dwRowFlags;
        // Only the three flags worked out here are cleared; other bits of the row flags keep their
        // values.
        flags &= ~(kDocIdSettingCheckedOut | kDocIdSettingNoContent | kDocIdSettingAvailableOnline);
        if (documentFlagProperty(document.p, "brxDocCurVerCheckedOut"))
            flags |= kDocIdSettingCheckedOut;
        if (withoutContent(document.p))
            flags |= kDocIdSettingNoContent;
        if (documentFlagProperty(document.p, "brxVerAvailStat"))
            flags |= kDocIdSettingAvailableOnline;
        documentPropertyGetText(versionIdOf(command), sizeof command->docId.id.brixom.achVersionId, document.p,
                                "brxDocCurVerNum", false);
    } else if (hr == brx::BRX_E_NOT_FOUND || hr == brx::BRX_E_VERSION_NOT_FOUND) {
        optionC(command) |= 1;
    }
    // The result is S_OK also when the document was not found, so callers have to look at bit 0 of
    // option C.
    return op.finish(S_OK);
}

HRESULT docCmdChangePassword(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdChangePassword");
    char first[65] = {};
    char second[65] = {};
    // The size passed is 64 for a buffer of 65 bytes that starts zeroed, which leaves room for the
    // terminator. It goes in by address and is therefore set again before the second call.
    DWORD size = sizeof first - 1;
    vyxutil_utlStringDecrypt(first, &size, command->args.achOldPassword, nullptr, 0);
    size = sizeof second - 1;
    vyxutil_utlStringDecrypt(second, &size, command->args.achNewPassword, nullptr, 0);
    // The first text is the old password, the second the new one (as the
    // server's password command fills them); the repository takes the old
    // password first.
    BSTR a = bstrOf(first);
    BSTR b = bstrOf(second);
    const HRESULT hr = context->library->ChangePassword(a, b, 0);
    plat::SysFreeString(a);
    plat::SysFreeString(b);
    std::memset(first, 0, sizeof first);
    std::memset(second, 0, sizeof second);
    return op.finish(recorded(command, hr, context));
}

HRESULT docCmdVersionHistory(utlVyxList* ids, DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdVersionHistory");
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = fetch(&document.p, command, context);
    if (FAILED(hr))
        return op.finish(hr);
    plat::ComRef<brx::IBrxVersion> version;
    plat::ComRef<brx::IBrxCollection> versions;
    hr = currentVersion(&version.p, document.p);
    if (SUCCEEDED(hr))
        hr = version->get_Versions(&versions.p);
    LONG count = 0;
    if (SUCCEEDED(hr) && versions.p)
        hr = versions->get_Count(&count);
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    // Option C is the largest number of versions wanted. With 7 versions and option C at 5 the
    // list is made for 5; with 0 or less the command succeeds and the list stays empty.
    const LONG wanted = std::min(count, optionC(command));
    if (wanted <= 0)
        return op.finish(S_OK);
    hr = vyxdmobj_DocIdListCreate(ids, static_cast<DWORD>(wanted));
    if (FAILED(hr))
        return op.finish(hr);
    DocId* entries = vyxutil_utlVyxListItems<DocId>(*ids);
    LONG filled = 0;
    // Runs over the whole collection rather than the first wanted entries, so a version that
    // cannot be read is replaced by a later one while there are any.
    for (LONG i = 1; i <= count && filled < wanted; ++i) {
        plat::ComRef<plat::IDispatch> item;
        plat::ComRef<brx::IBrxDocument> one;
        if (FAILED(versions->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p ||
            FAILED(item->QueryInterface(brx::IID_IBrxDocument, one.out())))
            continue;
        DocId& id = entries[filled];
        // The slot is cleared on each attempt, because filled does not move on when the version id
        // cannot be read, and the next version then uses the same slot.
        std::memset(&id, 0, sizeof id);
        id.lLibType = vyxLibTypeBrixomDS;
        vyxutil_utlSafeStrcpy(id.id.brixom.achItemId, sizeof id.id.brixom.achItemId, itemIdOf(command));
        if (FAILED(documentPropertyGetText(id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId, one.p,
                                           "brxVerId", false)))
            continue;
        ++filled;
    }
    // The list was created for the wanted number, but skipped versions can leave it shorter. If 5
    // were wanted and 4 could be read, the count becomes 4 and the unused last slot is not seen by
    // readers.
    ids->dwNumInList = static_cast<DWORD>(filled);
    return op.finish(S_OK);
}

HRESULT docCmdOnlineLimit(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdOnlineLimit");
    const LONG limit = optionD(command);
    // A limit of 0 or less is refused before anything is fetched, so the loop over old versions
    // starts at 2 at the earliest.
    if (limit <= 0)
        return op.finish(E_INVALIDARG);
    plat::ComRef<brx::IBrxDocument> document;
    HRESULT hr = recorded(command, vyxdocumentp_DocumentObjectGet(&document.p, itemIdOf(command), "", context),
                          context);
    if (FAILED(hr))
        return op.finish(hr);
    char stored[33] = {};
    documentPropertyGetText(stored, sizeof stored, document.p, "brxDocOnlineLimit", false);
    const std::string wanted = std::to_string(limit);
    // The property holds text, so the comparison is made on text. An equal limit ends the command
    // here: nothing is saved and the old versions are not looked at, even if option C is set.
    if (wanted == stored)
        return op.finish(S_OK);
    hr = documentPropertySetText(document.p, "brxDocOnlineLimit", wanted.c_str());
    if (SUCCEEDED(hr))
        hr = document->Save(missingArg());
    if (FAILED(hr))
        return op.finish(recorded(command, hr, context));
    // The limit is saved by now. With option C set, the versions beyond it are taken offline as
    // well; failures in this part are passed over and the command still returns S_OK.
    if (optionC(command)) {
        plat::ComRef<brx::IBrxVersion> version;
        plat::ComRef<brx::IBrxCollection> versions;
        LONG count = 0;
        if (SUCCEEDED(currentVersion(&version.p, document.p)) && SUCCEEDED(version->get_Versions(&versions.p)) &&
            versions.p && SUCCEEDED(versions->get_Count(&count))) {
            // Positions 1 to limit in the collection are left alone. With a limit of 3 and 7
            // versions, positions 4 to 7 are examined.
            for (LONG i = limit + 1; i <= count; ++i) {
                plat::ComRef<plat::IDispatch> item;
                plat::ComRef<brx::IBrxDocument> old;
                if (FAILED(versions->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p ||
                    FAILED(item->QueryInterface(brx::IID_IBrxDocument, old.out())))
                    continue;
                bool archived = false, permanent = false, online = false;
                documentState(old.p, brx::kStateArchived, &archived);
                documentState(old.p, brx::kStatePermanent, &permanent);
                documentState(old.p, brx::kStateOnline, &online);
                plat::ComRef<brx::IBrxVersion> oldVersion;
                // Only a version that is online and neither archived nor permanent is changed, so
                // a permanent version stays online however low the limit is.
                if (!archived && !permanent && online && SUCCEEDED(currentVersion(&oldVersion.p, old.p)))
                    oldVersion->put_Online(VARIANT_FALSE);
            }
        }
    }
    return op.finish(S_OK);
}

// Chooses the function for the command code. Only the view and the version history write to out;
// the other commands answer in the command record.
HRESULT docCmdRun(DocCmd* command, VARIANT* out, ObjpContext* context)
{
    switch (command->docCmd) {
    case vyxDmDocCmdAdd: return docCmdAdd(command, context);
    case vyxDmDocCmdCopy: return docCmdCopy(command, context);
    case vyxDmDocCmdCheckout: return docCmdCheckout(command, context);
    case vyxDmDocCmdCheckin: return docCmdCheckin(command, context);
    case vyxDmDocCmdCancelCheckout: return docCmdCancelCheckout(command, context);
    case vyxDmDocCmdDelete: return docCmdDelete(command, context);
    case vyxDmDocCmdArchive:
        return docCmdVersionFlag(command, context, "vyxdocumentp_docCmdArchive", brx::kStateArchived,
                                 &brx::IBrxVersion::put_Online, true);
    case vyxDmDocCmdIndex: return docCmdIndex(command, context);
    case vyxDmDocCmdMakePermanent:
        return docCmdVersionFlag(command, context, "vyxdocumentp_docCmdMakePermanent", brx::kStatePermanent,
                                 &brx::IBrxVersion::put_Permanent, false);
    case vyxDmDocCmdGetView: {
        DocSearchResults results{};
        const HRESULT hr = vyxdocumentp_docCmdGetView(&results, command, context);
        // Written and freed whatever the result was, so the caller's variant is filled after a
        // failure too, with what the results hold by then. The version history below follows the
        // same order.
        if (out)
            vyxdmobj_DocSearchResultsWriteToVariant(out, &results);
        vyxdmobj_DocSearchResultsFree(&results);
        return hr;
    }
    case vyxDmDocCmdCreateBlankProfile:
        return command->pProfile.get()
                   ? vyxdocumentp_ProfileCreateBlankProfile(command->pProfile.get(), optionC(command), nullptr, context)
                   : E_INVALIDARG;
    case vyxDmDocCmdGetProfile:
        return command->pProfile.get() ? vyxdocumentp_ProfileGetByDocId(command->pProfile.get(),
                                                                        &command->docId.id.brixom,
                                                                        optionC(command) != 0, optionD(command), context)
                                       : E_INVALIDARG;
    case vyxDmDocCmdSetProfile: {
        HRESULT hr = docCmdSetProfile(command, context);
        // The profile is saved by the time the index step runs, so a failure from here does not
        // undo it. The step needs option A as well as option B.
        if (SUCCEEDED(hr) && optionB(command))
            hr = docCmdIndex(command, context);
        return hr;
    }
    case vyxDmDocCmdGetSecurity: return docCmdSecurity(command, context, false);
    case vyxDmDocCmdSetSecurity: return docCmdSecurity(command, context, true);
    case vyxDmDocCmdGetInfo: return docCmdGetInfo(command, context);
    case vyxDmDocCmdDocRendition:
        // Only the thumbnail is handled; any other rendition type fails without a call to the
        // repository.
        if (command->rendition.lRenditionType != kDocRenditionThumbnail)
            return E_FAIL;
        return vyxobjp_ThumbnailCmd(command, context);
    case vyxDmDocCmdChangePassword: return docCmdChangePassword(command, context);
    case vyxDmDocCmdVersionHistory: {
        utlVyxList ids{};
        const HRESULT hr = docCmdVersionHistory(&ids, command, context);
        if (out)
            vyxdmobj_DocIdListWriteToVariant(out, &ids);
        vyxdmobj_DocIdListFree(&ids);
        return hr;
    }
    case vyxDmDocCmdOnlineLimit: return docCmdOnlineLimit(command, context);
    default: return E_FAIL;
    }
}

}  // namespace

HRESULT vyxobjp_DocCmd(DmObj* docCmd, VARIANT* data, ObjpContext* context)
{
    Operation op(context, "vyxobjp_DocCmd");
    if (!docCmd || !context)
        return op.finish(E_INVALIDARG);
    // The command functions use context->library without testing it, so a context that has no
    // library must be stopped here.
    if (!context->library)
        return op.finish(E_FAIL);
    auto* command = reinterpret_cast<DocCmd*>(docCmd);
    HRESULT hr = OBJP_GUARDED([&] { return docCmdRun(command, data, context); });
    VyxErrorBlock* error = errorOf(command);
    // Covers failures that were returned without recorded(), such as E_INVALIDARG for a missing
    // security list. A negative hrCode means that a failure is already in the block, and it is
    // kept along with its text. The code is filled in only where the block names the product
    // itself as the source.
    if (FAILED(hr) && error->dwSource == kVyxErrorSourceProduct && error->hrCode >= 0)
        error->hrCode = hr;
    return op.finish(hr);
}

HRESULT objp::vyxobjp_DocCmdRun(DocCmd* command, VARIANT* data, ObjpContext* context)
{
    return vyxobjp_DocCmd(reinterpret_cast<DmObj*>(command), data, context);
}
