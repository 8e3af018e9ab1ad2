// client/automation/apiframe.cpp — the class table, the enumerations, error
// reporting, the argument conversions, the collections' index and enumerator.

#include "client/automation/apiframe.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "platform/utf16.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace qanapi {

// Turns the VARIANT and BSTR arguments of a script call into plain C values, and turns fields,
// codes and object lists back into automation types. A failed command goes through
// reportCommandResult, which picks the error record, and then reportResult, which settles the code
// and leaves a description on the thread's error object. The source name in that description comes
// from the class table, found by CLSID. The class and enumeration tables are constant, so the
// helpers share no changing state except that error object. Lists handed to a script are
// snapshots, walked by enumerators that share one counted copy.
#define g(text) plat::guidLiteral(text)

// The CLSIDs here must equal the CLSID_ constants of the header, because classInfo finds an entry
// by comparing them. If the two differ, an object loses its error source name and its errorInfo
// flag reads as false. A new class needs a row here, its constant there and a higher kClassCount;
// a count above the number of rows would leave zeroed entries with null names.
const ClassInfo kClasses[kClassCount] = {
    {"ZEVoziziAPI", g("{1386C590-BF8A-4B07-8D2B-36547E5043CC}"), "IZEVoziziAPI", g("{ED821508-C5B2-4ADB-AACE-E90A63BF2EF1}"), 4, true},
    {"ZEVozizi", g("{A7BB1018-3FCE-4656-B7BD-CE3121609CC9}"), "IZEVozizi", g("{BFAA4168-1DB3-4BBC-89F4-CD42EA456B33}"), 3, true},
    {"DMConfiguration", g("{5AF1A518-C0AC-47C4-A808-27692D0F75D5}"), "IDMConfiguration", g("{9E198D46-2632-4FB1-BE27-1AD469255CEB}"), 10, true},
    {"DMContentCriterion", g("{A4E27959-67B4-4689-B570-F0BC92D8B7D1}"), "IDMContentCriterion", g("{D084D9B5-26DA-43D1-847A-DC658AD75227}"), 4, true},
    {"DMContentCriteria", g("{01FB3818-9D42-4FC8-9627-BDCB44F9A420}"), "IDMContentCriteria", g("{ABAF3E98-5985-41CD-A197-A537464315D4}"), 6, true},
    {"DMItem", g("{93544E4A-36EA-41DB-9253-25B1082BF4A8}"), "IDMItem", g("{0D5C2B88-0C5A-4BCE-9CC1-17ED78AA0FA2}"), 16, true},
    {"DMItems", g("{26D4A443-963E-487D-B0D7-84C774C5C74B}"), "IDMItems", g("{41D79AD0-508B-4240-8564-15E9E2977BD3}"), 6, true},
    {"DMItemDescriptor", g("{3E0A48B3-3867-432F-A9FE-0E129793B605}"), "IDMItemDescriptor", g("{4388EBD6-3D1B-476C-BFC7-5C921E9777F9}"), 15, true},
    {"DMItemDescriptors", g("{E522D741-2CD4-4763-8BCE-E84637303F3E}"), "IDMItemDescriptors", g("{12749422-AE6A-4580-B51E-AABCFF1E4D6B}"), 6, true},
    {"DMItemProperty", g("{4F6EED7B-160D-4CD9-9B6D-6B2C93794B0A}"), "IDMItemProperty", g("{248A497E-0DD9-48F2-9B49-6F872835E003}"), 8, true},
    {"DMItemProperties", g("{C385CB26-708F-4936-AD5F-6665D5000AF8}"), "IDMItemProperties", g("{1FA72841-4C0C-4A83-9D2C-9DCE1D85FF5E}"), 3, true},
    {"DMLibrary", g("{F3399EA2-912A-4080-84D3-878CF8275575}"), "IDMLibrary", g("{57CF3B4C-738E-45CE-AC9F-F435B24CA075}"), 23, true},
    {"DMLibraries", g("{2AB6BA3E-B5CF-4CD3-84D0-289BF7F1B639}"), "IDMLibraries", g("{F09C8CEF-EB69-410D-8E0C-0C954A42929D}"), 6, true},
    {"DMCompoundDocLink", g("{C4BFE484-5D93-4070-9E31-F2E59F50D23C}"), "IDMCompoundDocLink", g("{7C91D7F7-440C-4400-A5AC-19CE33A5A34D}"), 26, false},
    {"DMCompoundDocLinks", g("{C54CBA59-7828-4BA4-B49D-2A02979CD686}"), "IDMCompoundDocLinks", g("{1EAA0737-16D9-4DC6-AE3E-5B8B8C410A82}"), 6, true},
    {"DMName", g("{A5FDD4A6-3A5B-4C8C-B111-88886DBC7D9E}"), "IDMName", g("{5DDB8D0C-E3C0-488B-BB96-240CC247FE77}"), 2, false},
    {"DMNames", g("{AB40F574-A13F-4CDC-A419-7F04632E7D39}"), "IDMNames", g("{071E3360-200F-4B7F-A4EB-9ED976076088}"), 6, true},
    {"DMProperty", g("{3A17F73E-B127-40F4-B330-65A66FBACD48}"), "IDMProperty", g("{B8C7EB2D-07F6-4F6A-A6CD-2C187A1DF5D8}"), 9, true},
    {"DMProperties", g("{EC6CC92D-57F3-4A31-9142-663FBC8A510A}"), "IDMProperties", g("{4D312266-E8A7-4262-94E5-6BB21BFEECCD}"), 6, true},
    {"DMPropertyCriterion", g("{40836D44-D3A0-43BF-B033-6AC19A389E16}"), "IDMPropertyCriterion", g("{0779A791-E93B-4787-B27E-F5898E202F32}"), 8, true},
    {"DMPropertyCriteria", g("{290147A7-7B8F-4989-A4F5-28B0B0240436}"), "IDMPropertyCriteria", g("{7592573C-5235-4CF2-A1CA-57684255514E}"), 6, true},
    {"DMSearch", g("{213097D7-34EC-440E-9485-D14A9604A330}"), "IDMSearch", g("{0EC3A4FF-09F4-4EE3-88C0-65227B0BBC02}"), 17, true},
    {"DMSearchResults", g("{A47992C5-7B2F-402D-8FB0-FD66CFFDB863}"), "IDMSearchResults", g("{0CD24A42-FBDC-4B74-BAE5-B3EC130C23C4}"), 3, true},
    {"DMSearchResultItem", g("{76ADFC4A-421E-4612-84BB-9EC390C347B2}"), "IDMSearchResultItem", g("{79EE0729-E09B-4FAB-8720-98D5021C6488}"), 2, false},
    {"DMSearchResultItems", g("{DF714841-A558-4B20-AF3E-0C8480A498A4}"), "IDMSearchResultItems", g("{9CD6294A-1DAA-4589-B016-9306889EDD6C}"), 3, true},
    {"DMSecurityACL", g("{B6496589-16CF-4CC6-BF2D-3D805BDB818D}"), "IDMSecurityACL", g("{A6D2AF64-4101-4B1E-B5D9-8084811377B1}"), 6, true},
    {"DMSecurityACE", g("{449EA549-E5D9-4E64-9795-08851DBC8208}"), "IDMSecurityACE", g("{9CEB710F-F728-4E1F-BE60-BABC044467EA}"), 6, true},
    {"DMSecurityACEs", g("{D6E8AC81-8607-4286-8590-818A421244BF}"), "IDMSecurityACEs", g("{7CE44E3B-A7D4-4250-B89B-8C491E5DD68A}"), 6, true},
    {"DMDisplayView", g("{925DD26E-B9F9-4AA4-A90B-4747F5B290E0}"), "IDMDisplayView", g("{41EB6D8C-6885-4471-990B-339ABC81FED5}"), 10, true},
};

#undef g

// A linear scan of the table. The result points into constant data, so it stays valid and is not
// released.
const ClassInfo* classInfo(REFCLSID clsid) noexcept
{
    for (const ClassInfo& c : kClasses)
        if (c.clsid == clsid)
            return &c;
    return nullptr;
}

std::string progId(const ClassInfo& c) { return std::string(kTypeLibraryName) + "." + c.name; }
// For the DMItem entry, progId gives "ZEVoziziAPI.DMItem" and this gives "ZEVoziziAPI.DMItem.1".
// The versioned form is also the source text of reported errors.
std::string versionedProgId(const ClassInfo& c) { return progId(c) + ".1"; }
std::string classDescription(const ClassInfo& c) { return std::string(c.name) + " Class"; }
std::string classHelpString(const ClassInfo& c)
{
    // The application object's coclass keeps the name it had before it was renamed.
    return c.clsid == CLSID_ZEVoziziAPI ? std::string("DMApplication Class") : classDescription(c);
}
std::string interfaceHelpString(const ClassInfo& c) { return std::string(c.interfaceName) + " Interface"; }

// The table is built on the first call and lives until the program ends, so references to it and
// its strings may be kept. The dmPropertyType values must agree with the constants in the header.
// In dmLinkRelType each value but All is a single bit, and All is -1, which has every bit set; Cad
// with Ole is 1 + 8 = 9.
const std::vector<EnumInfo>& enumerations()
{
    static const std::vector<EnumInfo> table = {
        {"dmSystemProperty", "RZ System Properties",
         {{"dmSystemPropertyClass", 0}, {"dmSystemPropertyState", 1}, {"dmSystemPropertyRecordIndicator", 2}}},
        {"dmConfigType", "RZ Configuration Items",
         {{"dmConfigTypeItemType", 0}, {"dmConfigTypeClass", 1}, {"dmConfigTypeState", 2},
          {"dmConfigTypeProperty", 3}, {"dmConfigTypePrivilegeSets", 4}, {"dmConfigTypeViewName", 5},
          {"dmConfigTypePrintConfig", 6}, {"dmConfigTypeRenditionConfig", 7}, {"dmConfigTypeACLNames", 8}}},
        {"dmLogicalOp", "RZ Logical Operators", {{"dmLogicalOpAnd", 0}, {"dmLogicalOpOr", 1}}},
        {"dmRequestPriority", "RZ Request Priorities",
         {{"dmRequestPriorityLow", 0}, {"dmRequestPriorityNormal", 1}, {"dmRequestPriorityHigh", 2}}},
        {"dmLinkListType", "RZ Compound Doc Link Types", {{"dmLinkListTypeParent", 0}, {"dmLinkListTypeChildren", 1}}},
        {"dmLinkRecursion", "RZ Compound Doc Link Recursion Levels",
         {{"dmLinkRecursionLevelSingle", 0}, {"dmLinkRecursionLevelAll", 1}}},
        {"dmLinkVersion", "RZ Compound Doc Link Versions",
         {{"dmLinkVersionAll", 0}, {"dmLinkVersionSpecified", 1}, {"dmLinkVersionPrevious", 2},
          {"dmLinkVersionCurrent", 3}, {"dmLinkVersionFirst", 4}}},
        {"dmLinkAction", "RZ Compound Doc Link Actions", {{"dmLinkActionCopy", 0}, {"dmLinkActionCheckout", 1}}},
        {"dmLinkRelType", "RZ Compound Doc Link Relationship Types",
         {{"dmLinkRelTypeAll", -1}, {"dmLinkRelTypeCad", 1}, {"dmLinkRelTypeMailRef", 2},
          {"dmLinkRelTypeMarkup", 4}, {"dmLinkRelTypeOle", 8}, {"dmLinkRelTypeParentChild", 16},
          {"dmLinkRelTypeRenditionThumbnail", 32}, {"dmLinkRelTypeRenditionTIF", 64},
          {"dmLinkRelTypeRenditionPDF", 128}, {"dmLinkRelTypeXml", 256}}},
        {"dmLinkCmd", "RZ Compound Doc Link Commands",
         {{"dmLinkCmdAll", -1}, {"dmLinkCmdNone", 0}, {"dmLinkCmdCopy", 1}, {"dmLinkCmdCheckout", 2},
          {"dmLinkCmdMarkup", 4}, {"dmLinkCmdPrint", 8}, {"dmLinkCmdRendition", 16}, {"dmLinkCmdRevise", 32},
          {"dmLinkCmdView", 64}}},
        {"dmGetClientOptions", "RZ GetClient Options", {{"dmGetClientOptionNone", 0}, {"dmGetClientOptionOpen", 1}}},
        {"dmPropertyType", "RZ Property Types",
         {{"dmPropertyTypeDate", 0}, {"dmPropertyTypeDecimal", 1}, {"dmPropertyTypeDouble", 2},
          {"dmPropertyTypeFloat", 3}, {"dmPropertyTypeLong", 4}, {"dmPropertyTypeShort", 5},
          {"dmPropertyTypeString", 6}, {"dmPropertyTypeTime", 7}, {"dmPropertyTypeTimestamp", 8}}},
        {"dmCompareOp", "RZ Comparison Operators",
         {{"dmCompareOpEqual", 0}, {"dmCompareOpNotEqual", 1}, {"dmCompareOpGreater", 2},
          {"dmCompareOpGreaterEqual", 3}, {"dmCompareOpLess", 4}, {"dmCompareOpLessEqual", 5},
          {"dmCompareOpContains", 6}, {"dmCompareOpDoesNotContain", 7}}},
        {"dmSearchType", "RZ Search Types", {{"dmSearchTypeQueryString", 0}, {"dmSearchTypeCriteria", 1}}},
        {"dmSecurityNameType", "RZ Security Name Types",
         {{"dmSecurityNameTypeUser", 0}, {"dmSecurityNameTypeGroup", 1}}},
        {"dmSecurityACLType", "RZ Security ACL Types", {{"dmSecurityACLTypeSystem", 0}, {"dmSecurityACLTypeUser", 1}}},
        {"dmXmlComponentType", "RZ XML Component Types",
         {{"dmXmlComponentTypeNone", 0}, {"dmXmlComponentTypeClass", 1}}},
    };
    return table;
}

// ---- Results ---------------------------------------------------------------------------

namespace {
constexpr std::size_t kDescriptionSize = 512;

// Builds the description and hands it to the thread's error object. With a null record the object
// is still set, with an empty description. Nothing is returned, because a failure here must not
// replace the code that the caller is reporting.
void setProductErrorInfo(REFCLSID clsid, const VyxErrorBlock* record) noexcept
{
    try {
        char description[kDescriptionSize] = {};
        if (record)
            vyxdmerror_formatVyxMsg(description, sizeof description, record);
        std::string said = description;
        // A product error may carry the words of its cause (a server that
        // did not answer, and why), which follow its message.
        if (record && record->dwSource == kVyxErrorSourceProduct && record->lNativeCode < 0) {
            // strnlen bounds the read, since the text may fill its array with no terminator. The
            // cause is added only when the message does not already contain it: "Login failed."
            // with the cause "No answer" gives "Login failed. No answer", and an empty message
            // gives the cause alone without a leading space.
            const std::string cause(record->system.achText, strnlen(record->system.achText, sizeof record->system.achText));
            if (!cause.empty() && said.find(cause) == std::string::npos)
                said += (said.empty() ? "" : " ") + cause;
        }
        const ClassInfo* c = classInfo(clsid);
        const std::string source = c ? versionedProgId(*c) : std::string();
        plat::ICreateErrorInfo* create = nullptr;
        if (FAILED(plat::CreateErrorInfo(&create)) || create == nullptr)
            return;
        plat::Bstr sourceText = plat::Bstr::fromUtf8(source);
        plat::Bstr descriptionText = plat::Bstr::fromUtf8(said);
        create->SetGUID(GUID_NULL);
        create->SetSource(sourceText.get());
        create->SetDescription(descriptionText.get());
        plat::IErrorInfo* info = nullptr;
        // SetErrorInfo takes its own reference to the object, so both the queried interface and
        // the creating one are released here.
        if (SUCCEEDED(create->QueryInterface(plat::IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
            plat::SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    } catch (...) {
        // The code is still returned without error information.
    }
}
} // namespace

// Success returns before the thread's error object is touched. Every other code sets it, including
// positive ones such as S_FALSE, which are returned as they came.
HRESULT reportResult(REFCLSID clsid, HRESULT code, const VyxErrorBlock* record) noexcept
{
    if (code == S_OK)
        return S_OK;
    // Only E_FAIL is replaced, as it says nothing about the cause. The record's code is used when
    // its source is 0 and the code is negative; a record from another source, or none, gives
    // kGeneralError. E_INVALIDARG, for example, passes through even when a record is given.
    if (code == E_FAIL)
        code = record && record->dwSource == 0 && record->hrCode < 0 ? record->hrCode : kGeneralError;
    setProductErrorInfo(clsid, record);
    return code;
}

const VyxErrorBlock* errorRecordOf(const DmCmd* cmd) noexcept
{
    // The bytes of the command's errorDesc are read in place as a record. Nothing is copied, so
    // the pointer is good only as long as the command is.
    return cmd ? reinterpret_cast<const VyxErrorBlock*>(cmd->errorDesc) : nullptr;
}

namespace {
// A non-zero source counts as a failure whatever the code is; with source 0 the code must be
// negative. A zeroed record therefore holds none, which lets reportCommandResult go on to the next
// place to look.
bool holdsFailure(const VyxErrorBlock* record) noexcept
{
    return record && (record->dwSource != 0 || record->hrCode < 0);
}
} // namespace

// Looks for a failure in the command first, then in the library's session, and last makes a record
// from the code. Both cmd and lib may be null.
HRESULT reportCommandResult(REFCLSID clsid, HRESULT code, const DmCmd* cmd, const ClientLib* lib) noexcept
{
    if (code == S_OK)
        return S_OK;
    // The session's error bytes are read below as a VyxErrorBlock, so the build must stop if that
    // buffer is ever smaller than the block.
    static_assert(sizeof(LibSession::errorDesc) >= sizeof(VyxErrorBlock));
    const VyxErrorBlock* record = errorRecordOf(cmd);
    if (!holdsFailure(record))
        record = lib ? reinterpret_cast<const VyxErrorBlock*>(lib->session.errorDesc) : nullptr;
    if (holdsFailure(record))
        return reportResult(clsid, code, record);
    VyxErrorBlock own{};
    // Neither place holds a failure, so the message is made from the code itself. E_FAIL is
    // replaced first so that the message and the returned code agree. A positive code has no error
    // message of its own: it borrows the general one but is still returned unchanged.
    const HRESULT replaced = code == E_FAIL ? kGeneralError : code;
    vyxdmerror_formatArgs(&own, replaced < 0 ? replaced : kGeneralError);
    return reportResult(clsid, replaced, &own);
}

// ---- Argument conversions ----------------------------------------------------------------

HRESULT getOptionalBool(int* value, const VARIANT& argument, int defaultValue) noexcept
{
    // Types are compared exactly and nothing is coerced: a number, a string or VT_EMPTY gives
    // E_INVALIDARG and leaves *value as it was. Only an argument that is missing altogether takes
    // the default.
    if (value == nullptr)
        return E_POINTER;
    if (isMissing(argument)) {
        *value = defaultValue;
        return S_OK;
    }
    // The comparison is with VARIANT_TRUE, which is -1, so a Boolean that some caller filled with
    // 1 counts as false.
    if (argument.vt == plat::VT_BOOL) {
        *value = argument.boolVal == plat::VARIANT_TRUE ? 1 : 0;
        return S_OK;
    }
    if (argument.vt == (plat::VT_BYREF | plat::VT_BOOL)) {
        if (argument.pboolVal == nullptr)
            return E_POINTER;
        *value = *argument.pboolVal == plat::VARIANT_TRUE ? 1 : 0;
        return S_OK;
    }
    return E_INVALIDARG;
}

namespace {
// The string a VARIANT holds by value or by reference; false when it holds none.
bool stringOf(const VARIANT& argument, BSTR* text, HRESULT* failure) noexcept
{
    *failure = S_OK;
    // The string is borrowed from the argument, so callers must neither free it nor keep it. A
    // by-reference argument with a null pointer counts as a null string, not as an error.
    if (argument.vt == plat::VT_BSTR) {
        *text = argument.bstrVal;
        return true;
    }
    if (argument.vt == (plat::VT_BYREF | plat::VT_BSTR)) {
        *text = argument.pbstrVal ? *argument.pbstrVal : nullptr;
        return true;
    }
    *failure = E_INVALIDARG;
    return false;
}
} // namespace

HRESULT getOptionalString(char* buffer, std::size_t size, const VARIANT& argument, int* given) noexcept
{
    // When the argument is missing the buffer is not written, so the caller must look at *given
    // before reading it, or fill it beforehand. *given also tells an omitted argument (0) from an
    // empty string (1).
    if (buffer == nullptr || size == 0 || given == nullptr)
        return E_POINTER;
    *given = 0;
    if (isMissing(argument))
        return S_OK;
    BSTR text = nullptr;
    HRESULT failure = S_OK;
    if (!stringOf(argument, &text, &failure))
        return failure;
    copyToField(buffer, size, text);
    *given = 1;
    return S_OK;
}

HRESULT getOptionalDate(LONG* time, const VARIANT& argument, int* given) noexcept
{
    // Accepts a date by value or by reference, or a string, and brings each to a by-value VT_DATE
    // before the one conversion to seconds. *time is written only on success.
    if (time == nullptr || given == nullptr)
        return E_POINTER;
    *given = 0;
    if (isMissing(argument))
        return S_OK;
    plat::Variant date;
    if (argument.vt == plat::VT_DATE || argument.vt == (plat::VT_BYREF | plat::VT_DATE)) {
        if (argument.vt & plat::VT_BYREF) {
            if (argument.pdate == nullptr)
                return E_POINTER;
            date.vt = plat::VT_DATE;
            date.date = *argument.pdate;
        } else {
            date.vt = plat::VT_DATE;
            date.date = argument.date;
        }
    } else {
        BSTR text = nullptr;
        HRESULT failure = S_OK;
        if (!stringOf(argument, &text, &failure))
            return failure;
        // A null BSTR has length 0 too, so null and empty text are both refused here instead of
        // being left to the conversion.
        if (plat::SysStringLen(text) == 0)
            return E_INVALIDARG;
        plat::Variant source;
        source.vt = plat::VT_BSTR;
        // The variant gets a string of its own, since the one in the argument still belongs to the
        // caller.
        source.bstrVal = plat::SysAllocString(text);
        if (const HRESULT hr = plat::VariantChangeType(&date, &source, 0, plat::VT_DATE); FAILED(hr))
            return hr;
    }
    LONG seconds = 0;
    // The seconds go to a local first, so a date that cannot be expressed leaves *time and *given
    // alone.
    if (FAILED(vyxutil_oleGetTimeFromDateVariant(&seconds, &date)))
        return E_INVALIDARG;
    *time = seconds;
    *given = 1;
    return S_OK;
}

// Returns S_OK whenever out is given, even if the text does not fit its type; it then hands over
// the text as a VT_BSTR. Callers must therefore look at out->vt. With attribute type 4, "42"
// becomes a VT_I4 of 42, while "abc" stays a string.
HRESULT variantFromAttrString(const char* text, LONG attrType, VARIANT* out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    // This initialises without clearing, so whatever *out held before is not released. The caller
    // must pass a variant that owns nothing.
    plat::VariantInit(out);
    plat::Variant value;
    // The string form is made first because it is both the source of the numeric conversions and
    // the fallback when they fail.
    value.vt = plat::VT_BSTR;
    value.bstrVal = plat::bstrFromUtf8(text ? text : "");
    VARTYPE to = plat::VT_BSTR;
    switch (attrType) {
    case 3: to = plat::VT_I2; break;
    case 4: to = plat::VT_I4; break;
    case 5: to = plat::VT_R4; break;
    case 6: to = plat::VT_DECIMAL; break;
    case 10: to = plat::VT_R8; break;
    case 7:
    case 8:
    case 9: {
        // Only a product time string reads as a date: the reader takes any
        // other text as a time too (a count of seconds, or the zero time).
        plat::Variant date;
        // Null and empty text are let through on purpose and reach the reader as "".
        const bool timeText = !text || !text[0] || vyxutil_timeStringIsVyxTimeString(text);
        if (timeText && SUCCEEDED(vyxutil_oleGetDateVariantFromVyxTimeString(&date, text ? text : ""))) {
            *out = date;
            date.vt = plat::VT_EMPTY;   // moved
            return S_OK;
        }
        // For a date type whose text was not read as a date, the target is still VT_BSTR. The
        // numeric step is skipped and the text goes out as it is.
        break;
    }
    default: break;
    }
    if (to != plat::VT_BSTR) {
        plat::Variant changed;
        // A value out of range counts as a failed conversion: "70000" with type 3 exceeds the
        // 32767 of VT_I2 and goes out as the string "70000".
        if (SUCCEEDED(plat::VariantChangeType(&changed, &value, 0, to))) {
            *out = changed;
            changed.vt = plat::VT_EMPTY;
            return S_OK;
        }
    }
    *out = value;
    // The assignment copied the variant's bits, so two variants now name one string. Marking this
    // one empty leaves *out as the sole owner; otherwise the string would be freed on return.
    value.vt = plat::VT_EMPTY;
    return S_OK;
}

// The attribute codes and the script's enumeration are numbered differently: 3 gives
// dmPropertyTypeShort, which is 5, and 5 gives dmPropertyTypeFloat, which is 3. The cases must be
// kept in step with variantFromAttrString, so that the reported type suits the value. Codes not
// listed count as strings in both.
LONG propertyTypeFromAttrType(LONG attrType) noexcept
{
    switch (attrType) {
    case 3: return dmPropertyTypeShort;
    case 4: return dmPropertyTypeLong;
    case 5: return dmPropertyTypeFloat;
    case 6: return dmPropertyTypeDecimal;
    case 7: return dmPropertyTypeDate;
    case 8: return dmPropertyTypeTime;
    case 9: return dmPropertyTypeTimestamp;
    case 10: return dmPropertyTypeDouble;
    default: return dmPropertyTypeString;
    }
}

// ---- Text ----------------------------------------------------------------------------------

std::string ansiOf(BSTR text) { return text ? plat::bstrToUtf8(text) : std::string(); }

void copyToField(char* field, std::size_t size, BSTR text) noexcept
{
    if (field == nullptr || size == 0)
        return;
    // The conversion allocates and may throw, which must not leave a noexcept function. The field
    // is then emptied, so the caller does not read old contents as the new value.
    try {
        // The size limits the UTF-8 bytes, not the characters: a letter such as "é" takes two
        // bytes of the field.
        vyxutil_utlSafeStrcpy(field, size, ansiOf(text).c_str());
    } catch (...) {
        field[0] = '\0';
    }
}

BSTR newBstr(const char* field, std::size_t size) noexcept
{
    if (field == nullptr)
        return plat::bstrFromUtf8("");
    // A fixed-size field may be full to its last byte with no terminator, so the length is bounded
    // by size. The caller owns the new string.
    return plat::bstrFromUtf8(std::string_view(field, strnlen(field, size)));
}

// The caller frees the string. A null field still succeeds with an empty string, so a null result
// means only that the allocation failed.
HRESULT giveText(BSTR* out, const char* field, std::size_t size) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = newBstr(field, size);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Unlike newBstr, this needs a field that is not null.
std::string fieldString(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The record is reached through a private interface, so a library object of another implementation
// gives null. The returned pointer is not counted: it may be used only while the caller keeps its
// reference to the library.
ClientLib* libraryRecordOf(IUnknown* library) noexcept
{
    if (library == nullptr)
        return nullptr;
    IQanLibraryRecord* access = nullptr;
    if (FAILED(library->QueryInterface(IID_IQanLibraryRecord, reinterpret_cast<void**>(&access))) || !access)
        return nullptr;
    ClientLib* record = access->libraryRecord();
    access->Release();   // the caller holds the library itself
    return record;
}

// *held must be null or a counted reference on entry, as it is released when replaced. If the new
// library does not answer the interface, the old one stays held.
HRESULT holdLibrary(IDMLibrary** held, IDMLibrary* library) noexcept
{
    if (held == nullptr || library == nullptr)
        return E_POINTER;
    IDMLibrary* taken = nullptr;
    if (const HRESULT hr = library->QueryInterface(IID_IDMLibrary, reinterpret_cast<void**>(&taken)); FAILED(hr))
        return hr;
    // The old reference is dropped only after the new one is taken. When both are the same object,
    // releasing first could destroy it before it is held again.
    if (*held)
        (*held)->Release();
    *held = taken;
    return S_OK;
}

HRESULT giveLibrary(IDMLibrary* held, IDMLibrary** out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (!held)
        return E_UNEXPECTED;
    // QueryInterface adds a reference for the caller, so the holder keeps its own.
    return held->QueryInterface(IID_IDMLibrary, reinterpret_cast<void**>(out));
}

// ---- Collections -----------------------------------------------------------------------------

HRESULT collectionIndex(const VARIANT& index, std::size_t count, std::size_t* position) noexcept
{
    // The index may be of any type that converts to a 32-bit integer, so the string "2" works like
    // the number 2.
    plat::Variant number;
    if (const HRESULT hr = plat::VariantChangeType(&number, &index, 0, plat::VT_I4); FAILED(hr))
        return hr;
    // With count 3, index 3 gives position 2, while 0 and 4 give DISP_E_BADINDEX. An empty list
    // refuses every index. *position is not written on failure.
    if (number.lVal < 1 || static_cast<std::size_t>(number.lVal) > count)
        return plat::DISP_E_BADINDEX;
    *position = static_cast<std::size_t>(number.lVal) - 1;
    return S_OK;
}

namespace {

// The items an enumerator walks, shared by its clones.
struct EnumItems {
    std::vector<plat::Variant> items;
    // The first share belongs to newVariantEnumerator while it builds the list, and each
    // enumerator adds one. The items do not change once an enumerator exists, which is what lets
    // clones share them.
    ULONG refs = 1;
};

// Each enumerator has its own position over the shared list, so walking one does not move another.
// Changes to the collection after the enumerator was made do not show in it.
class VariantEnumerator : public IEnumVARIANT {
public:
    VariantEnumerator(EnumItems* shared, ULONG at) : shared_(shared), at_(at) { ++shared_->refs; }
    ~VariantEnumerator()
    {
        if (--shared_->refs == 0)
            delete shared_;
    }
    void* findInterface(REFIID iid) noexcept
    {
        return iid == IID_IEnumVARIANT ? static_cast<IEnumVARIANT*>(this) : nullptr;
    }
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        if (count == 0)
            return E_INVALIDARG;
        // fetched may be null only when a single item is asked for, because the return code then
        // already tells whether it was delivered.
        if (items == nullptr || (count > 1 && fetched == nullptr))
            return E_POINTER;
        ULONG done = 0;
        while (done < count && at_ < shared_->items.size()) {
            // The caller's slots may be raw memory, so each is initialised before the copy, which
            // would otherwise clear whatever bits it found there. The copy adds a reference that
            // the caller must release.
            plat::VariantInit(&items[done]);
            plat::VariantCopy(&items[done], &shared_->items[at_]);
            ++done;
            ++at_;
        }
        if (fetched)
            *fetched = done;
        // With three items, Next(2) delivers two and returns S_OK; the next Next(2) delivers one,
        // sets *fetched to 1 and returns S_FALSE.
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        if (count == 0)
            return E_INVALIDARG;
        // at_ never passes the end of the list, so this subtraction cannot wrap. From position 2
        // of three items left is 1: Skip(5) moves to 3 and returns S_FALSE, while Skip(1) moves to
        // 3 and returns S_OK.
        const std::size_t left = shared_->items.size() - at_;
        at_ += static_cast<ULONG>(std::min<std::size_t>(count, left));
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override
    {
        if (copy == nullptr)
            return E_POINTER;
        // The clone starts at the current position, and its constructor takes its own share of the
        // items.
        return plat::ComObject<VariantEnumerator>::create(nullptr, IID_IEnumVARIANT, reinterpret_cast<void**>(copy),
                                                          shared_, at_);
    }

private:
    EnumItems* shared_;
    ULONG at_;
};

} // namespace

HRESULT newVariantEnumerator(const std::vector<IUnknown*>& objects, IUnknown** out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    EnumItems* shared = new (std::nothrow) EnumItems;
    if (shared == nullptr)
        return E_OUTOFMEMORY;
    try {
        // All slots are made before any reference is taken, so storing a queried interface needs
        // no allocation that could fail and lose it.
        shared->items.resize(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            IDispatch* d = nullptr;
            if (const HRESULT hr = objects[i]->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&d));
                FAILED(hr)) {
                // No enumerator exists yet, so the list is deleted directly instead of through its
                // count. That also drops the interfaces already stored in it.
                delete shared;
                return hr;
            }
            // The slot takes over the reference that QueryInterface returned, so d is not released
            // here.
            shared->items[i].vt = plat::VT_DISPATCH;
            shared->items[i].pdispVal = d;
        }
    } catch (...) {
        delete shared;
        return E_OUTOFMEMORY;
    }
    const HRESULT hr =
        plat::ComObject<VariantEnumerator>::create(nullptr, IID_IUnknown, reinterpret_cast<void**>(out), shared, 0u);
    // The count goes from 1 to 2 when the enumerator is built and back to 1 here, leaving the
    // enumerator as owner. If none was left alive, the count falls from 1 to 0 and the list is
    // freed.
    if (--shared->refs == 0)   // the enumerator holds its own share
        delete shared;
    return hr;
}

} // namespace qanapi
