// server/commands/documents/revnumber.cpp — revision numbers: the next
// major and minor revision by the schemes of the document's class, skipping
// every revision that another document with the same key property values
// already carries; command 213.

#include "server/commands/documents/numbering.h"

#include "server/commands/documents/docdata.h"
#include "server/drivers/librarylog.h"

#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

using namespace cdtws;

namespace {

constexpr int kFurtherCandidates = 100;
constexpr std::size_t kCurrentRevisionSize = 100;   // 99 characters

bool isEmptyId(const DocId* id)
{
    if (!id)
        return true;
    DocId copy = *id;
    return vyxdmobj_DocIdIsEmpty(&copy) != 0;
}

// The first value of a part: the class's initial value, else the scheme's own.
std::string firstValue(const char* initial, DWORD scheme)
{
    std::string value = text(initial, kRevisionSize);
    if (value.empty()) {
        char first[kRevisionSize] = {};
        const LONG type = sequenceType(scheme);
        if (SUCCEEDED(vyxcdtws_revisionnumberGetInitialDefaultValue(first, type, sequenceWidth(scheme))))
            value = first;
    }
    return value;
}

// The next value of a part by its scheme; its first value when it is empty.
HRESULT nextPart(VyxErrorBlock* error, std::string& part, DWORD scheme)
{
    char value[kRevisionSize] = {};
    HRESULT hr = S_OK;
    if (part.empty())
        hr = vyxcdtws_revisionnumberGetInitialDefaultValue(value, sequenceType(scheme), sequenceWidth(scheme));
    else {
        vyxutil_utlSafeStrcpy(value, sizeof value, part.c_str());
        hr = vyxcdtws_docnumberGenerateNextInSequence(error, value, sizeof value, sequenceType(scheme),
                                                      sequenceWidth(scheme), "", "");
    }
    if (FAILED(hr)) {
        fail(error, hr);
        return hr;
    }
    part = value;
    if (part.empty()) {
        fail(error, kInvalidNumbering);
        return kInvalidNumbering;
    }
    return S_OK;
}

std::string withoutSpaces(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// The first run of characters of one kind (digits or letters).
std::string firstRun(const std::string& s, int (*kind)(int))
{
    std::size_t start = 0;
    while (start < s.size() && !kind(static_cast<unsigned char>(s[start])))
        ++start;
    std::size_t end = start;
    while (end < s.size() && kind(static_cast<unsigned char>(s[end])))
        ++end;
    return s.substr(start, end - start);
}

// The document's current value of the revision property ("" when none).
std::string currentRevision(DocId* docId, const std::string& property, IVyxDmsLibrary* driver)
{
    if (isEmptyId(docId) || property.empty())
        return {};
    DocId id = *docId;
    docdata::Profile profile(driver);
    char value[kCurrentRevisionSize] = {};
    if (profile.get() &&
        SUCCEEDED(docdata::runDocumentData(driver, &id, docdata::kDataRead, docdata::kDataProfile, profile.slot(), {})))
        vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property.c_str(), profile.get());
    return value;
}

} // namespace

HRESULT vyxcdtws_revisionnumberBuildNext(VyxErrorBlock* error, char* revision, LONG, DmObj*, const ClassCfg* cls,
                                         LONG major, LONG minor, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_revisionnumberBuildNext");
    if (!revision || !cls)
        return timing.end(E_POINTER), E_POINTER;
    const std::string value = text(revision, kRevisionSize);
    const std::string separator = text(classSeparator(cls), sizeof cls->achText1330);
    const LONG majorWidth = sequenceWidth(cls->dwMajorRevision);
    std::string majorPart = value;
    std::string minorPart;
    if (const std::size_t at = separator.empty() ? std::string::npos : value.find(separator); at != std::string::npos) {
        majorPart = value.substr(0, at);
        minorPart = value.substr(at + separator.size());
    } else if (sequenceWidth(cls->dwMinorRevision) > 0 && majorWidth > 0 &&
               static_cast<std::size_t>(majorWidth) < value.size()) {
        // No separator: the major part is as wide as its scheme, the minor part the rest.
        majorPart = value.substr(0, static_cast<std::size_t>(majorWidth));
        minorPart = value.substr(static_cast<std::size_t>(majorWidth));
    }
    majorPart = withoutSpaces(majorPart);
    minorPart = withoutSpaces(minorPart);
    const LONG minorType = sequenceType(cls->dwMinorRevision);
    if (minor && !minorPart.empty()) {
        if (minorType == kSequenceNumeric)
            minorPart = firstRun(minorPart, isdigit);
        else if (minorType == kSequenceAlphabetic)
            minorPart = firstRun(minorPart, isalpha);
    }
    std::string next = value;
    if (major && sequenceType(cls->dwMajorRevision) != kSequenceNone) {
        const HRESULT hr = nextPart(error, majorPart, cls->dwMajorRevision);
        if (FAILED(hr))
            return timing.end(hr), hr;
        next = majorPart;
    }
    if (minor && minorType != kSequenceNone) {
        const HRESULT hr = nextPart(error, minorPart, cls->dwMinorRevision);
        if (FAILED(hr))
            return timing.end(hr), hr;
        next = majorPart + separator + minorPart;
    }
    vyxutil_utlSafeStrcpy(revision, kRevisionSize, next.c_str());
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_revisionnumberGetNextByUserDefined(VyxErrorBlock*, char*) { return S_OK; }

HRESULT vyxcdtws_revisionnumberGetNextByStandard(VyxErrorBlock* error, char* revision, DocId* docId, DmObj* profile,
                                                 const ClassCfg* cls, const char* classProperty, LONG major,
                                                 LONG minor, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_revisionnumberGetNextByStandard");
    const HRESULT hr = [&]() -> HRESULT {
        if (!revision || !cls || !profile)
            return E_POINTER;
        Criteria criteria;
        std::string revisionProperty;
        HRESULT result = keyCriteria(error, &criteria, &revisionProperty, cls, profile, KeyRules{});
        if (FAILED(result))
            return result;
        if (criteria.empty()) {
            fail(error, kNoKeyCriteria);
            return kNoKeyCriteria;
        }
        if ((cls->dwOptions & kClassSearchWithinClass) && classProperty && classProperty[0])
            criteria.emplace_back(classProperty, text(cls->hdr.achName, sizeof cls->hdr.achName));

        char candidate[kRevisionSize] = {};
        const std::string current = currentRevision(docId, revisionProperty, driver);
        if (current.empty()) {
            const std::string start = firstValue(classMajorInitial(cls), cls->dwMajorRevision);
            std::string value;
            if (major && sequenceType(cls->dwMajorRevision) != kSequenceNone)
                value = start;
            if (minor && sequenceType(cls->dwMinorRevision) != kSequenceNone)
                value = start + text(classSeparator(cls), sizeof cls->achText1330) +
                        firstValue(classMinorInitial(cls), cls->dwMinorRevision);
            vyxutil_utlSafeStrcpy(candidate, sizeof candidate, value.c_str());
        } else {
            vyxutil_utlSafeStrcpy(candidate, sizeof candidate, current.c_str());
            result = vyxcdtws_revisionnumberBuildNext(error, candidate, 0, profile, cls, major, minor, driver);
            if (FAILED(result))
                return result;
        }
        const LibrarySettings library = librarySettings(driver);
        criteria.emplace_back(revisionProperty, "");
        for (int tried = 0; tried <= kFurtherCandidates; ++tried) {
            criteria.back().second = candidate;
            LONG found = 0;
            result = countDocuments(&found, nullptr, criteria, library, driver);
            if (FAILED(result))
                return result;
            if (found == 0) {
                vyxutil_utlSafeStrcpy(revision, kRevisionSize, candidate);
                return S_OK;
            }
            result = vyxcdtws_revisionnumberBuildNext(error, candidate, 0, profile, cls, major, minor, driver);
            if (FAILED(result))
                return result;
        }
        fail(error, kNoFreeRevision);
        return kNoFreeRevision;
    }();
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_revisionnumberGetNext(VyxErrorBlock* error, char* revision, DocId* docId, DmObj* profile,
                                       const char* className, LONG major, LONG minor, LONG, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_revisionnumberGetNext");
    const HRESULT hr = [&]() -> HRESULT {
        if (!revision)
            return E_POINTER;
        if (!profile && isEmptyId(docId)) {
            fail(error, kInvalidNumbering);
            return kInvalidNumbering;
        }
        const LibrarySettings library = librarySettings(driver);
        // Without a profile the document's own is read: its key property
        // values and its class.
        docdata::Profile read(driver);
        if (!profile && read.get()) {
            DocId id = *docId;
            if (SUCCEEDED(docdata::runDocumentData(driver, &id, docdata::kDataRead, docdata::kDataProfile, read.slot(),
                                                   {})))
                profile = read.get();
        }
        std::string name = className ? text(className, kClassSize) : std::string();
        if (name.empty() && docId)
            name = text(docId->achDisplay2, sizeof docId->achDisplay2);
        if (name.empty() && profile && !library.classProperty.empty()) {
            char value[kClassSize] = {};
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, library.classProperty.c_str(), profile);
            name = value;
        }
        if (name.empty() || !profile) {
            // No class to number by: no revision is made.
            fail(error, kInvalidNumbering);
            return kInvalidNumbering;
        }
        OwnedObject cls(libraryType(driver), vyxDmObjTypeClassCfg);
        if (!cls.object)
            return E_OUTOFMEMORY;
        HRESULT result = readClassCfg(cls.object, name.c_str(), driver);
        if (FAILED(result))
            return result;
        const auto* classCfg = cls.as<ClassCfg>();
        const char* classProperty = library.classProperty.c_str();
        const LONG majorType = sequenceType(classCfg->dwMajorRevision);
        const LONG minorType = sequenceType(classCfg->dwMinorRevision);
        if (majorType != kSequenceUserDefined && minorType != kSequenceUserDefined)
            return vyxcdtws_revisionnumberGetNextByStandard(error, revision, docId, profile, classCfg, classProperty,
                                                            major, minor, driver);
        // A user-defined part: each part on its own.
        const struct {
            LONG asked;
            LONG type;
            LONG major;
            LONG minor;
        } parts[] = {{major, majorType, 1, 0}, {minor, minorType, 0, 1}};
        for (const auto& part : parts) {
            if (!part.asked || part.type == kSequenceNone)
                continue;
            result = part.type == kSequenceUserDefined
                         ? vyxcdtws_revisionnumberGetNextByUserDefined(error, revision)
                         : vyxcdtws_revisionnumberGetNextByStandard(error, revision, docId, profile, classCfg,
                                                                    classProperty, part.major, part.minor, driver);
            if (FAILED(result))
                return result;
        }
        return S_OK;
    }();
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_revisionnumberGetByDocId(VyxErrorBlock* error, char* value, DocId* docId, DmObj* profile, LONG major,
                                          LONG minor, LONG reserved, IVyxDmsLibrary* driver)
{
    return vyxcdtws_revisionnumberGetNext(error, value, docId, profile, nullptr, major, minor, reserved, driver);
}

HRESULT vyxcdtws_revisionnumberGenerateCmd(DmCmd* cmd, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_revisionnumberGenerateCmd", cmd, [&]() -> HRESULT {
        const DWORD options = field<DWORD>(cmd, kRevisionCmdOptions);
        char revision[kRevisionSize] = {};
        const std::string className = text(&field<char>(cmd, kRevisionCmdClass), kClassSize);
        const HRESULT hr = vyxcdtws_revisionnumberGetNext(
            errorBlockOf(cmd), revision, &currentDocId(cmd), cmd->pProfile.get(), className.c_str(),
            (options & kRevisionCmdMajor) ? 1 : 0, (options & kRevisionCmdMinor) ? 1 : 0, options & 1u, driver);
        if (SUCCEEDED(hr))
            vyxutil_utlSafeStrcpy(&field<char>(cmd, kRevisionCmdValue), kRevisionSize, revision);
        return hr;
    });
}
