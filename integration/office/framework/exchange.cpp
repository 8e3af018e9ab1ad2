// integration/office/framework/exchange.cpp — keeping document properties and
// library attributes in step by the library's property-exchange
// configurations.

#include "integration/office/framework/appresponse.h"
#include "integration/office/framework/readers.h"

#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "integration/api/attrrefs.h"
#include "core/util/langdll.h"
#include "platform/slot.h"
#include "platform/tracelog.h"
#include "platform/winuser.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace office {

namespace {

// Copies values between a document's properties and a library profile, one table entry at a time.
// queryExchanges fills exchanges_ for one direction from the library's configurations, and
// exchangeProperties then walks that table, so the query has to come first; openExchange runs both
// for a tracked document being opened. Towards the document, a property is found or added, its new
// text is built from the profile and then stored. Towards the library, text built from document
// properties is assigned to a profile, which stays with the caller's entry on success. Host errors
// inside the walk become E_FAIL.
constexpr std::size_t kCfgText = 65;
// An entry's dwFlags holds the direction in bits 0 to 2 and the assign mode in bits 3 to 5: 0x0A
// gives direction 2, library to document, and assign mode 1.
constexpr DWORD kDirectionMask = 0x7;
constexpr unsigned kAssignShift = 3;
constexpr DWORD kAssignMask = 0x7;
// A configuration's own dwFlags is laid out differently from an entry's: the application type is
// in bits 0 to 4 and the mode in bits 5 and 6, so 0x49 reads as type 9, mode 2.
constexpr unsigned kModeShift = 5;
constexpr DWORD kModeMask = 0x3;
constexpr DWORD kTypeMask = 0x1F;
constexpr DWORD kDocToLib = 1, kLibToDoc = 2, kBoth = 3;

// The length is bounded by kCfgText because a field that fills its whole width has no terminator
// to stop at.
std::string field(const char* text) { return std::string(text, strnlen(text, kCfgText)); }

// Maps the stored setting to the add options getAppPropertyAndValue tests: 1 asks before adding a
// property, 2 becomes 3, which adds without asking, and anything else becomes 0, which never adds.
int optionOfSetting(DWORD raw) { return raw == 0 ? 0 : raw == 1 ? 1 : raw == 2 ? 3 : 0; }

std::string textOf(const PropValue& v)
{
    switch (v.kind) {
    case PropValue::Kind::Empty: return {};
    case PropValue::Kind::Text:
    case PropValue::Kind::Date: return v.text;
    case PropValue::Kind::Boolean: return v.flag ? "TRUE" : "FALSE";
    case PropValue::Kind::Number:
    case PropValue::Kind::Float: {
        char out[64];
        // Fifteen significant digits keep whole numbers free of a fraction and hide binary
        // rounding: 3.0 gives "3" and 0.1 gives "0.1".
        std::snprintf(out, sizeof out, "%.15g", v.number);
        return out;
    }
    }
    return {};
}

// An unknown value type still returns String, so callers have to test *known before they use the
// result.
PropType propTypeOfValueType(int valueType, bool* known)
{
    *known = true;
    switch (valueType) {
    case 1: return PropType::String;
    case 2: return PropType::Date;
    case 3: return PropType::Number;
    case 4: return PropType::Float;
    case 5: return PropType::Boolean;
    default: *known = false; return PropType::String;
    }
}

} // namespace

// The table has no stored length: it ends at the first entry lacking either spec, or at
// kExchangeCount. Entries must therefore be filled from the front without gaps.
int AppResponse::exchangeCount() const noexcept
{
    int n = 0;
    while (n < kExchangeCount && exchanges_[n].appSpec[0] && exchanges_[n].libSpec[0])
        ++n;
    return n;
}

void AppResponse::readEntryOptions(const ProfileUpdateEntry& source, ExchangeEntry& entry) const
{
    entry.addOption = optionOfSetting(source.dwFlags2 & 0x7);
}

// Rebuilds the table from nothing on each call. Direction 0 takes the entries that go from library
// to document, any other value those that go from document to library; entries marked for both
// suit either. Only configurations of this host's application type in ask or always mode count,
// and filling stops at kExchangeCount.
void AppResponse::queryExchanges(int direction, const char* library)
{
    exchanges_.assign(kExchangeCount, ExchangeEntry{});
    VyxList names{};
    // The list comes empty then, and the forms with it: the log says why.
    if (const int32_t read = api_.propertyExchangeGetList(&names, library, traits_.appType); FAILED(read)) {
        trace(plat::kTraceError, "Failed to get the property exchange list of library [%s]. [HRESULT: 0x%X]",
              library ? library : "", static_cast<unsigned>(read));
        return;
    }
    int filled = 0;
    bool asking = true;
    auto cfg = std::make_unique<ProfUpdateCfg>();
    for (uint32_t n = 0; n < names.dwNumInList && filled < kExchangeCount; ++n) {
        // The list holds the configurations' object records; their name is
        // in the header.
        auto* named = static_cast<const DmObj*>(api_.listItem(&names, n, sizeof(DmObjHeader)));
        if (!named)
            break;
        const std::string cfgName(named->hdr.achName, strnlen(named->hdr.achName, sizeof named->hdr.achName));
        // One buffer serves all configurations, so it is cleared before each read to keep the
        // previous one's entries from showing through.
        std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
        // A configuration that cannot be read is passed over; the others still take part.
        if (FAILED(api_.propertyExchangeGetCfg(reinterpret_cast<DmObj*>(cfg.get()), library, cfgName.c_str())))
            continue;
        const DWORD mode = (cfg->dwFlags >> kModeShift) & kModeMask;
        if (static_cast<int32_t>(cfg->dwFlags & kTypeMask) != traits_.appType ||
            (mode != kExchangeModeAsk && mode != kExchangeModeAlways))
            continue;
        for (const ProfileUpdateEntry& source : cfg->entries) {
            if (filled >= kExchangeCount)
                break;
            const DWORD way = source.dwFlags & kDirectionMask;
            const std::string appText = field(source.achText2);
            if (way == 0 || appText.empty())
                continue;
            const bool suits = direction == 0 ? (way == kLibToDoc || way == kBoth) : (way == kDocToLib || way == kBoth);
            if (!suits)
                continue;
            // The question is put per entry, and only for configurations in ask mode. Answering
            // All clears asking, which lives outside both loops, so the later configurations are
            // taken without questions too.
            if (mode == kExchangeModeAsk && asking) {
                const int answer = direction == 0 ? askYesAllNone(13148, trimAppPropString(appText).value_or(appText))
                                                  : askYesAllNone(13149, field(source.achText1));
                if (answer == kAnswerAll)
                    asking = false;
                else if (answer == kAnswerNo)
                    continue;
                else if (answer == kAnswerNone)
                    break;
                else if (answer != kAnswerYes)
                    continue;
            }
            // The slot is claimed only after all the tests and the question, so a skipped entry
            // leaves no gap for exchangeCount to stop at.
            ExchangeEntry& entry = exchanges_[filled++];
            std::snprintf(entry.appSpec, sizeof entry.appSpec, "%s", appText.c_str());
            std::snprintf(entry.libSpec, sizeof entry.libSpec, "%s", field(source.achText1).c_str());
            std::snprintf(entry.defaultValue, sizeof entry.defaultValue, "%s", field(source.achText3).c_str());
            entry.direction = direction == 0 ? 0 : 1;
            readEntryOptions(source, entry);
            // Every entry gets value type 1, which propTypeOfValueType turns into String:
            // properties are added as text, and an existing one has to be a text property to pass
            // the type check.
            entry.valueType = 1;
            entry.assignMode = static_cast<int>((source.dwFlags >> kAssignShift) & kAssignMask);
            entry.source = source;
        }
    }
    api_.partialObjectListFree(&names);
}

// Refreshes a document's properties from the library on opening. Without an active library, a file
// name or a tracked file it does nothing.
void AppResponse::openExchange(Document& document)
{
    if (!appIntHasActiveLib(0, false))
        return;
    const std::string file = document.fullName();
    if (file.empty() || !appIntDocUtilIsTracked(nullptr, file))
        return;
    VyxAppIntDoc entry{};
    // The entry must be filled first, since the query reads the library's name from it.
    appIntDocUtilSetFileData(entry, file);
    queryExchanges(0, entry.achLibrary);
    exchangeProperties(0, document, entry);
}

// Builds the text for a spec by handing buildValue a lookup into the document's properties. An
// unknown name gives empty text, while a value the host cannot read is reported and thrown on,
// which ends the exchange in exchangeProperties.
std::string AppResponse::queryAppPropertyString(Document& document, const char* spec)
{
    // Every property of the document by name, built-in first; a name given
    // twice in the text is filled only where it first stands.
    std::set<std::string> used;
    auto valueOf = [&](const std::string& name) -> std::string {
        std::string key = name;
        // Names are folded to capitals, ASCII letters only, so "Title" and "TITLE" count as the
        // same name in the set.
        for (char& c : key)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (!used.insert(key).second)
            return {};
        for (Properties* list : {&document.builtinProperties(), &document.customProperties()}) {
            const int count = list->count();
            for (int i = 1; i <= count; ++i) {
                Property& p = list->item(i);
                if (vyxutil_utlStricmp(p.name().c_str(), name.c_str()) != 0)
                    continue;
                try {
                    return textOf(p.value());
                } catch (const HostError& e) {
                    trace(1, "Error getting value from document property. [HRESULT: 0x%X]", static_cast<unsigned>(e.hr));
                    reportError(13124, e.hr, true);
                    throw;
                }
            }
        }
        return {};
    };
    std::string out = apint::buildValue(spec, valueOf);
    // Reading must not leave the document changed.
    document.setSaved(true);
    return out;
}

// Assign mode 1 puts the property's present text before the library's spec, so "Draft" and a spec
// "X" start as "DraftX"; mode 2 drops the spec. The text is cut to the buffer's size and then
// built in place from the profile.
std::string AppResponse::queryVyxPropertyString(const ExchangeEntry& entry, DmObj* profile, const PropValue& present)
{
    std::string value = entry.libSpec;
    if (entry.assignMode == 1)
        value = textOf(present) + value;
    else if (entry.assignMode == 2)
        value.clear();
    char built[VYXAPINT_SPEC_TEXT_SIZE] = {};
    std::snprintf(built, sizeof built, "%s", value.c_str());
    api_.buildValueFromProfile(built, profile);
    return built;
}

// A null result has two meanings, told apart by hr: with S_OK the property is missing and is not
// to be added, so the entry is skipped; with E_FAIL the whole exchange stops. The answer is
// carried from entry to entry by the caller, so one All covers the later additions.
Property* AppResponse::getAppPropertyAndValue(Document& document, const ExchangeEntry& entry, PropValue& value,
                                              int& answer, HRESULT& hr)
{
    hr = S_OK;
    const std::optional<std::string> name = trimAppPropString(entry.appSpec);
    if (!name) {
        reportError(13124, E_FAIL, true);
        hr = E_FAIL;
        return nullptr;
    }
    bool known = false;
    const PropType type = propTypeOfValueType(entry.valueType, &known);
    if (!known) {
        reportError(13128, E_FAIL, true);
        hr = E_FAIL;
        return nullptr;
    }
    Property* property = document.builtinProperties().find(*name);
    if (!property)
        property = document.customProperties().find(*name);
    if (!property) {
        if (entry.direction != 0 || (entry.addOption != 1 && entry.addOption != 3))
            return nullptr;
        if (entry.addOption == 1 && answer != kAnswerAll) {
            answer = askYesAllNone(13109, *name);
            if (answer != kAnswerYes && answer != kAnswerAll)
                return nullptr;
        }
        try {
            property = &document.customProperties().add(*name, type);
        } catch (const HostError& e) {
            trace(1, "Error adding Document property. [HRESULT: 0x%X]", static_cast<unsigned>(e.hr));
            reportError(13110, e.hr, true);
            hr = E_FAIL;
            return nullptr;
        }
        value = PropValue{};
        return property;
    }
    const PropType found = property->type();
    // A type other than the expected one is refused, except that a Float property may stand in
    // where a Number is expected.
    if (found != type && !(type == PropType::Number && found == PropType::Float)) {
        reportError(13127, E_FAIL, true);
        hr = E_FAIL;
        return nullptr;
    }
    try {
        value = property->value();
    } catch (const HostError& e) {
        reportError(13124, e.hr, true);
        hr = E_FAIL;
        return nullptr;
    }
    return property;
}

HRESULT AppResponse::appPropertyStore(Document&, const ExchangeEntry& entry, Property& property,
                                      const std::string& value, int&)
{
    if (!trimAppPropString(entry.appSpec)) {
        return ask(13162, 13101, plat::MB_YESNO | plat::MB_ICONEXCLAMATION, {entry.appSpec}) == plat::IDYES ? S_OK
                                                                                                          : E_FAIL;
    }
    try {
        // The value goes in as text whatever the property's type. If the host refuses it, Yes in
        // the question returns S_OK with the property as it was, so the remaining entries still
        // run.
        property.setValue(PropValue::ofText(value));
    } catch (const HostError&) {
        if (ask(13111, 13101, plat::MB_YESNO | plat::MB_ICONEXCLAMATION, {property.name()}) != plat::IDYES)
            return E_FAIL;
    }
    return S_OK;
}

// Leaves its loop by break rather than return, because the status message opened here has to be
// closed and the profile settled on every path.
HRESULT AppResponse::exchangeProperties(int direction, Document& document, VyxAppIntDoc& entry)
{
    LONG statusOpened = 0;
    const plat::ModuleHandle texts = vyxutil_utilGetLanguageDllHandle("QanRscs");
    vyxdmmsg_dialogsStatusMsgDisplay(plat::activeWindow(), &statusOpened, texts, kVyxStatusSetText, 0, 13154);
    DmObj* profile = nullptr;
    bool changed = false;
    int addAnswer = kAnswerYes, refreshAnswer = kAnswerYes;
    HRESULT result = S_OK;
    // The profile is fetched at the first entry that needs it and shared by the rest. After a
    // failed fetch the pointer may already be set, so callers must stop at the first false and not
    // call again.
    auto fetchProfile = [&]() -> bool {
        if (profile)
            return true;
        if (FAILED(api_.objectAllocInitialize(&profile, 0, 73, nullptr)) || !profile)
            return false;
        return appIntDocUtilGetProfile(entry, profile) == 0;
    };
    const int count = exchangeCount();
    for (int i = 0; i < count && result == S_OK; ++i) {
        const ExchangeEntry& x = exchanges_[i];
        try {
            if (x.direction == 1 && direction != 0) {
                std::string value = queryAppPropertyString(document, x.appSpec);
                if (value.empty())
                    value = x.defaultValue;
                if (!fetchProfile()) {
                    result = E_FAIL;
                    break;
                }
                int32_t assigned = 0;
                api_.assignValueToProfile(&assigned, profile, &x.source, traits_.appType, value.c_str());
                changed = true;
            } else if (x.direction == 0 && direction == 0) {
                if (!fetchProfile()) {
                    result = E_FAIL;
                    break;
                }
                PropValue present;
                HRESULT hr = S_OK;
                Property* property = getAppPropertyAndValue(document, x, present, addAnswer, hr);
                if (FAILED(hr)) {
                    result = E_FAIL;
                    break;
                }
                if (!property) {
                    // None ends the loop with the result still S_OK, and the values stored so far
                    // stay. No applies to this one property.
                    if (addAnswer == kAnswerNone)
                        break;
                    if (addAnswer == kAnswerNo)
                        addAnswer = kAnswerYes;
                    continue;
                }
                std::string value = queryVyxPropertyString(x, profile, present);
                if (value.empty())
                    value = x.defaultValue;
                if (FAILED(appPropertyStore(document, x, *property, value, refreshAnswer))) {
                    trace(1, "AppPropertyStore failed. [HRESULT: 0x%X]", 0x80004005u);
                    result = E_FAIL;
                    break;
                }
                if (refreshAnswer == kAnswerNone)
                    break;
                if (refreshAnswer == kAnswerNo)
                    refreshAnswer = kAnswerYes;
            }
        } catch (const HostError& e) {
            (void)e;
            result = E_FAIL;
        }
    }
    if (profile) {
        // Lent to the entry only when it carries values for the add or
        // check-in; otherwise the profile is given back and freed.
        if (!(changed && result == S_OK)) {
            // The entry's reference is released and zeroed before the profile is freed, so that it
            // does not keep an id for a freed object. Direction 0 never sets changed, so an
            // opening always comes through here.
            plat::Slot<DmObj>::fromId(entry.pProfile).release();
            entry.pProfile = 0;
            api_.objectAllocFree(&profile);
        }
    }
    vyxdmmsg_dialogsStatusMsgDisplay(plat::activeWindow(), &statusOpened, texts, kVyxStatusClose, 0, 0);
    return result;
}

} // namespace office
