// library/plugin/plgclientside.cpp — the client-side plug-in protocol: the
// library description, the exit-return section and the document's profile,
// exchanged with a plug-in through one INI file.

#include "library/plugin/plginternal.h"

#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/config.h"
#include "platform/asciitext.h"
#include "platform/profile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

using qanplg::textOf;

namespace {

constexpr DWORD kExitMessageSize = 512;
constexpr DWORD kFocusPropertySize = 256;
constexpr DWORD kLabelSize = 256;
constexpr LONG kProfileItem = 1;

std::string numbered(const char* key, LONG n) { return std::string(key) + "_" + std::to_string(n); }

// The attribute lists of a profile of the library type, by offset.
std::span<const std::size_t> attributeLists(LONG libType)
{
    static constexpr std::size_t kBrixom[] = {536, 544, 552};
    static constexpr std::size_t kVelcor[] = {852};
    static constexpr std::size_t kHoldfast[] = {696};
    switch (libType) {
    case vyxLibTypeBrixomDS:
        return kBrixom;
    case vyxLibTypeVelcorDoc:
        return kVelcor;
    case vyxLibTypeHoldfastMgr:
        return kHoldfast;
    default:
        return {};
    }
}

void writeDocId(CVyxConfigIni* ini, const DocId& id, LONG libType)
{
    switch (libType) {
    case vyxLibTypeHoldfastMgr:
        if (id.id.holdfast.achIdentity[0] != '\0')
            ini->Write("PID", textOf(id.id.holdfast.achIdentity).c_str());
        ini->Write("Id", textOf(id.id.holdfast.achItemId).c_str());
        ini->Write("Version", textOf(id.id.holdfast.achVersion).c_str());
        break;
    case vyxLibTypeBrixomDS:
        ini->Write("Id", textOf(id.id.brixom.achItemId).c_str());
        ini->Write("Version", textOf(id.id.brixom.achVersionId).c_str());
        break;
    case vyxLibTypeVelcorDoc:
        ini->Write("Id", textOf(id.id.velcor.achDocId).c_str());
        ini->Write("Version", textOf(id.id.velcor.achVersion).c_str());
        ini->Write("Draft", textOf(id.id.velcor.achDraft).c_str());
        break;
    default:
        break;
    }
    ini->Write("ClassName", textOf(id.achDisplay2).c_str());
    ini->Write("StateName", textOf(id.achDisplay3).c_str());
}

// A value of the section; empty when the key is missing.
std::string_view sectionValue(const plat::ProfileSection& values, const std::string& key)
{
    const std::string* found = values.find(key);
    return found ? std::string_view(*found) : std::string_view();
}

// A number of the section as the INI reader reads one: leading blanks, a
// sign, digits up to the first other character, held to 32 bits; 0 when the
// key is missing.
LONG sectionNumber(const plat::ProfileSection& values, const std::string& key)
{
    const std::string* text = values.find(key);
    if (text == nullptr)
        return 0;
    const long long n = std::strtoll(text->c_str(), nullptr, 10);
    return static_cast<LONG>(std::clamp<long long>(n, std::numeric_limits<LONG>::min(),
                                                   std::numeric_limits<LONG>::max()));
}

// The property numbers n from 1 to count, in order, whose update flag
// "PropertyUpdateFlag_<n>" the section holds with a value other than 0.
std::vector<LONG> updatedProperties(const plat::ProfileSection& values, LONG count)
{
    constexpr std::string_view kFlagKey = "propertyupdateflag_";
    std::vector<LONG> numbers;
    for (const auto& [key, ignored] : values.entries()) {
        if (key.size() <= kFlagKey.size() || !plat::equalsIgnoringCase(key.substr(0, kFlagKey.size()), kFlagKey))
            continue;
        const std::string_view digits = std::string_view(key).substr(kFlagKey.size());
        LONG n = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Only the key written for n is that property's flag ("_03" is not).
        const bool whole = error == std::errc() && end == digits.data() + digits.size();
        if (!whole || digits.front() == '0' || n < 1 || n > count)
            continue;
        if (sectionNumber(values, numbered("PropertyUpdateFlag", n)) != 0)
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace

HRESULT vyxdmplg_clientsideClientLibInfoWriteToFile(CVyxConfigIni* ini, ClientLib* const* record)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (ini == nullptr || record == nullptr || *record == nullptr)
            return E_FAIL;
        const LibSession& s = (*record)->session;
        char typeWord[64] = {};
        vyxdmobj_LibraryGetStringFromType(typeWord, sizeof typeWord, s.hdr.libType);
        ini->SetSection("LibraryInfo");
        ini->Write("Type", typeWord);
        ini->Write("Name", textOf(s.hdr.achName).c_str());
        ini->Write("RZ Library Machine", textOf(s.achVyxLibraryMachine).c_str());
        ini->Write("RZ Client Cache Machine", textOf(s.achClientCacheServer).c_str());
        ini->Write("RZ Library SOAP Server URL", textOf(s.achSOAPServerURL).c_str());
        ini->Write("RZ Library Cache Server Machine", textOf(s.achServerCacheMachine).c_str());
        switch (s.hdr.libType) {
        case vyxLibTypeBrixomDS:
            ini->Write("Library System", textOf(s.brixom.achLibrarySystem).c_str());
            ini->Write("Library Machine", textOf(s.brixom.achLibraryMachine).c_str());
            ini->Write("User Name", textOf(s.brixom.achUser).c_str());
            ini->Write("Group Name", textOf(s.brixom.achGroup).c_str());
            break;
        case vyxLibTypeVelcorDoc:
            ini->Write("Library System", textOf(s.velcorDoc.achLibrarySystem).c_str());
            ini->Write("Library Machine", textOf(s.velcorDoc.achLibraryMachine).c_str());
            ini->Write("User Name", textOf(s.velcorDoc.achUser).c_str());
            ini->Write("Group Name", textOf(s.velcorDoc.achGroup).c_str());
            break;
        case vyxLibTypeHoldfastMgr:
            ini->Write("Library System", textOf(s.holdfast.achLibrarySystem).c_str());
            ini->Write("User Name", textOf(s.holdfast.achUser).c_str());
            ini->Write("Group Name", textOf(s.holdfast.achGroup).c_str());
            break;
        default:
            break;
        }
        return S_OK;
    });
}

HRESULT vyxdmplg_clientsideExitReturnWriteToFile(CVyxConfigIni* ini, const PluginExitReturn* exitReturn)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (ini == nullptr || exitReturn == nullptr)
            return E_FAIL;
        ini->SetSection("ExitReturn");
        ini->Write("Status", exitReturn->lStatus);
        ini->Write("Message", textOf(exitReturn->achMessage).c_str());
        ini->Write("RefreshMode", exitReturn->lRefreshMode);
        ini->Write("FocusProperty", textOf(exitReturn->achFocusProperty).c_str());
        return S_OK;
    });
}

HRESULT vyxdmplg_clientsideExitReturnReadFromFile(CVyxConfigIni* ini, PluginExitReturn* exitReturn)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (ini == nullptr || exitReturn == nullptr)
            return E_FAIL;
        ini->SetSection("ExitReturn");
        char number[32] = {};
        ini->Read("Status", number, sizeof number, "");
        exitReturn->lStatus = std::atoi(number);
        ini->Read("RefreshMode", number, sizeof number, "");
        exitReturn->lRefreshMode = std::atoi(number);
        ini->Read("Message", exitReturn->achMessage, kExitMessageSize, "");
        ini->Read("FocusProperty", exitReturn->achFocusProperty, kFocusPropertySize, "");
        return S_OK;
    });
}

HRESULT vyxdmplg_clientsideDocAttrListWriteToFile(CVyxConfigIni* ini, const utlVyxList* attributes, LONG* counter)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (ini == nullptr || attributes == nullptr || counter == nullptr)
            return E_FAIL;
        for (DWORD i = 0; i < attributes->dwNumInList; ++i) {
            const auto* attr = static_cast<const ProfileAttr*>(vyxutil_utlVyxListItem(attributes, i, sizeof(ProfileAttr)));
            if (attr == nullptr)
                break;
            const char* value = attr->pchValue.get();
            if (attr->achName[0] == '\0' || value == nullptr)
                continue;
            const LONG k = ++*counter;
            ini->Write(numbered("PropertyLabel", k).c_str(), textOf(attr->achDisplayName).c_str());
            ini->Write(numbered("PropertyValue", k).c_str(), value);
            ini->Write(numbered("PropertyReadOnly", k).c_str(), (attr->dwFlags & kProfileAttrReadOnly) ? "1" : "0");
            ini->Write(numbered("PropertyMaxBufferSize", k).c_str(), attr->lValueSize);
            ini->Write(numbered("PropertyUpdateFlag", k).c_str(), "0");
            ini->Write(numbered("PropertyUpdateValue", k).c_str(), "");
        }
        return S_OK;
    });
}

HRESULT vyxdmplg_clientsideDocProfileWriteToFile(CVyxConfigIni* ini, const DmObj* profile, DocId* id, ClientLib* lib)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (ini == nullptr)
            return E_FAIL;
        if (profile == nullptr || lib == nullptr) {
            PLG_ERROR("pProfile or pVyxLib is null");
            return E_FAIL;
        }
        const LONG libType = lib->session.hdr.libType;
        ini->SetSection(numbered("ItemData", kProfileItem).c_str());
        if (id != nullptr && !vyxdmobj_DocIdIsEmpty(id))
            writeDocId(ini, *id, libType);
        ini->Write("NumberOfProperties", "0");
        LONG written = 0;
        // The profile's lists are those of its own type.
        if (profile->hdr.libType == libType)
            for (std::size_t offset : attributeLists(libType)) {
                utlVyxList list{};
                std::memcpy(&list, reinterpret_cast<const BYTE*>(profile) + offset, sizeof list);
                vyxdmplg_clientsideDocAttrListWriteToFile(ini, &list, &written);
            }
        ini->Write("NumberOfProperties", written);
        return S_OK;
    });
}

HRESULT vyxdmplg_clientsideDocProfileReadFromFile(DmObj* profile, LONG item, CVyxConfigIni* ini)
{
    return qanplg::guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
        if (profile == nullptr || ini == nullptr)
            return E_FAIL;
        const std::string section = numbered("ItemData", item);
        ini->SetSection(section.c_str());
        // The section is read once; its count of properties is only a bound,
        // and only the update flags the file holds are looked at.
        const plat::ProfileSection values(section.c_str(), ini->IniFile());
        const LONG count = sectionNumber(values, "NumberOfProperties");
        for (const LONG k : updatedProperties(values, count)) {
            const std::string label(sectionValue(values, numbered("PropertyLabel", k)).substr(0, kLabelSize - 1));
            ProfileAttr* attr = nullptr;
            if (FAILED(vyxdmobj_DocProfileGetAttrPtr(&attr, label.c_str(), profile)) || attr == nullptr)
                continue;
            char* value = attr->pchValue.get();
            if (value == nullptr || attr->lValueSize <= 0)
                continue;
            // The value buffer holds lValueSize + 1 bytes.
            const std::size_t size = static_cast<std::size_t>(attr->lValueSize);
            const std::string_view given = sectionValue(values, numbered("PropertyUpdateValue", k)).substr(0, size);
            // A flag without its value empties the property: a missing key
            // reads as a view of no bytes at all, which memcpy may not take.
            std::memset(value, 0, size + 1);
            if (!given.empty())
                std::memcpy(value, given.data(), given.size());
            attr->dwFlags |= kProfileAttrApply;
        }
        return S_OK;
    });
}
