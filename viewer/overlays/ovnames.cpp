// viewer/overlays/ovnames.cpp — annotations made, found, changed and
// deleted by name without the user, the caller's data attached to them, and
// their permissions.

#include "viewer/overlays/manager.h"
#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/qzoverlay.h"

#include "platform/asciitext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

using namespace qzov;

namespace ovnames {

// Lets a program create, find, change and delete annotations by name, and reach their user data
// and options through a rectangle, without the user taking part. Each exported function runs
// inside noThrow and starts with enterCall, which finds the manager and clears its error; namedFor
// or hitFor then picks the annotation where one is needed. Refusals go through failCall, which
// records a code and usually one of these places. The manager's names and annotations are parallel
// lists: an index found in one is used in the other, so changes must keep them in step.
enum Detail : int {
    kAtUserData = 810,
    kAtSetUserData = 811,
    kAtSetUserDataMemory = 812,
    kAtUserDataSize = 847,
    kAtGetOptions = 849,
    kAtSetOptions = 850,
    kAtObjCreate = 868,
    kAtObjCreateFactory = 869,
    kAtObjDestroy = 870,
    kAtObjGetData = 871,
    kAtObjSetData = 872,
    kAtObjGetNames = 873,
    kAtObjGetNameByIndex = 876,
};

// checkOvNewName returns further plain numbers (29, 30, 37, 38, 45, 46) that go into the same
// error record, so a new code must avoid those as well.
enum Code : std::int32_t {
    kNothingThere = 5,
    kNoAnnotations = 7,
    kNoUserData = 24,
    kUnknownName = 25,
    kNotDeletable = 26,
    kZeroSeparator = 28,
    kIndexOutOfRange = 33,
    kNotLoaded = 35,
};

// The errors are cleared even when the handle names no manager; callers test for null afterwards
// and record that failure without a manager.
CqzOvManager* enterCall(QZOV_HANDLE handle)
{
    CqzOvManager* m = CqzOvManager::fromHandle(handle);
    ovApp().errors.clear(m);
    return m;
}

// Hands the given result back, so a refusal is one return statement whatever the call's failure
// value is: 0, -1, 0xFFFF or null.
template <class T>
T failCall(const CqzOvManager* m, std::int32_t code, int detail, T result)
{
    ovApp().errors.record(m, code, detail);
    return result;
}

// Exceptions must not cross the C interface. One caught here becomes the failure value, and no
// error code is recorded for it.
template <class T, class F>
T noThrow(T onError, F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return onError;
    }
}

bool sameName(std::string_view a, std::string_view b)
{
    // The size test comes first, as std::equal would otherwise read past the end of a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return plat::asciiLower(x) == plat::asciiLower(y); });
}

// The last index whose name is the given one, as given or as stored (8 characters).
int findName(const CqzOvManager& m, std::string_view name)
{
    // sameName needs equal lengths, so a short name from a caller would miss its padded form in
    // the list; both forms are tried. Running from the end makes the latest entry win among equal
    // names.
    const std::string stored = padOvName(name);
    for (int i = static_cast<int>(m.names.size()) - 1; i >= 0; --i) {
        const std::string& n = m.names[static_cast<std::size_t>(i)];
        if (sameName(n, name) || sameName(n, stored))
            return i;
    }
    return -1;
}

// The annotation the user-data and option calls work on: hit by the
// working rectangle (the selected one for none), preferring a selected one.
CqzOvBase* hitFor(CqzOvManager& m, const OvRect* working, int detail)
{
    if (m.annotations.empty())
        return failCall<CqzOvBase*>(&m, kNoAnnotations, detail, nullptr);
    // The hit index goes to at() unchecked, so a miss and an entry without an annotation both have
    // to come back as null here.
    CqzOvBase* a = m.at(m.hitTest(working, nullptr, true));
    if (!a)
        return failCall<CqzOvBase*>(&m, kNothingThere, detail, nullptr);
    return a;
}

// The loaded annotation of a name, or null with the error recorded.
CqzOvBase* namedFor(CqzOvManager& m, const char* name, int detail)
{
    if (m.annotations.empty())
        return failCall<CqzOvBase*>(&m, kNoAnnotations, detail, nullptr);
    const int at = findName(m, name);
    if (at < 0)
        return failCall<CqzOvBase*>(&m, kUnknownName, detail, nullptr);
    CqzOvBase* a = m.at(at);
    // A name can be listed while its annotation is not loaded, which is reported apart from an
    // unknown name.
    if (!a)
        return failCall<CqzOvBase*>(&m, kNotLoaded, 0, nullptr);
    return a;
}

} // namespace ovnames

namespace qzov {

// Returns 0 for a usable name, otherwise the code to record. The first failing test decides: a
// leading space followed by a dot gives 38, not 45, and a name of nine characters gives 46
// whatever it contains. The empty test has to precede the look at n[0].
int checkOvNewName(const CqzOvManager* m, const char* name)
{
    if (!name)
        return kErrBadArgument;
    const std::string_view n(name);
    if (n.empty())
        return 37;
    if (n[0] == ' ' || n[0] == '\t')
        return 38;
    if (n.size() > 8)
        return 46;
    for (char c : n) {
        // Signed: bytes from 0x80 up are below 31 too.
        if (static_cast<signed char>(c) < 31 || std::strchr(".\\/:!", c))
            return 45;
    }
    if (ovnames::sameName(n, ovApp().String(kIdReservedHeader)))
        return 30;
    // Without a manager there is no list to search, so a duplicate goes unreported.
    if (m && ovnames::findName(*m, n) >= 0)
        return 29;
    return 0;
}

} // namespace qzov

using namespace ovnames;

extern "C" {

std::int32_t qzOverlayObjCreate(QZOV_HANDLE handle, const char* name, const QzOvAttributes* record,
                                const QzOvDisplayInfo* info)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtObjCreate, 0);
        if (!name || !record)
            return failCall(m, kErrBadArgument, kAtObjCreate, 0);
        if (sameName(name, ovApp().String(kIdReservedHeader)))
            return failCall(m, 30, kAtObjCreate, 0);
        // Two annotations of one name would hide the first from every lookup.
        if (findName(*m, name) >= 0)
            return failCall(m, 29, kAtObjCreate, 0);
        // Owned here until append, so an early return or an exception frees the half-made
        // annotation.
        std::unique_ptr<CqzOvBase> a(ovApp().MakeAnnotation(m, record->typeCode, kAtObjCreateFactory, nullptr));
        if (!a)
            return 0;
        if (info)
            a->SetDisplayInfo(*info);
        m->inCreation = a.get();
        a->savedRect = a->objectRect;
        a->AfterLoad(m, info);
        // Set after AfterLoad, so the caller's name is the one that stands.
        a->SetName(name);
        // Refused attributes skip TrackCreate and count as 0, the same as a creation that failed.
        const int made = a->SetAttributes(record) ? a->TrackCreate(0, 1, nullptr) : 0;
        // Cleared before the return below, which destroys the annotation it points at.
        m->inCreation = nullptr;
        if (made < 1)
            return 0;
        // The tracker frames the annotation, as every drawing puts it.
        if (COvTracking* t = a->tracker())
            t->rect = a->ImageToView(a->objectRect);
        // Ownership passes to the manager here; a is empty from now on.
        m->append(a.release());
        const int before = m->currentSelection();
        if (before >= 0)
            m->selectIndex(before, false, true);
        // append put the new annotation at the end, so the last index is the one to select.
        const int last = m->count() - 1;
        m->selectIndex(last, true, false);
        m->selectIndex(last, false, false);
        return 1;
    });
}

std::int32_t qzOverlayObjDestroy(QZOV_HANDLE handle, const char* name)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtObjDestroy, 0);
        if (m->annotations.empty())
            return failCall(m, kNoAnnotations, kAtObjDestroy, 0);
        // A null or empty name means every annotation. For a single name first and last are the
        // same index, so one loop serves both cases.
        const bool all = !name || !*name;
        int first = 0, last = m->count() - 1;
        if (!all) {
            first = last = findName(*m, name);
            if (first < 0)
                return failCall(m, kUnknownName, kAtObjDestroy, 0);
        }
        // Kept as a pointer because removals shift the indices: if entry 3 is selected and entry 1
        // goes, it has to be found again at 2.
        CqzOvBase* const selectedBefore = m->selected >= 0 ? m->at(m->selected) : nullptr;
        // Runs backwards so that removeAt does not move entries still to be visited; three entries
        // are taken as 2, 1, 0.
        for (int i = last; i >= first; --i) {
            CqzOvBase* a = m->annotations[static_cast<std::size_t>(i)];
            // For a single name this is a failure. When all are deleted the error is recorded, the
            // entry is skipped and the call still returns 1.
            if (a && CqzOvManager::isAnnotation(a) && !a->IsDeletable()) {
                ovApp().errors.record(m, kNotDeletable, 0);
                if (!all)
                    return 0;
                continue;   // it stays, with its name: only deletable ones go
            }
            // Must happen before the delete, or the manager would keep pointing at a freed
            // annotation.
            if (m->editing == a)
                m->editing = nullptr;
            // Taken off the list before it is invalidated and deleted, so code that walks the list
            // no longer meets it. An entry without an annotation just loses its place.
            m->removeAt(i);
            if (a && CqzOvManager::isAnnotation(a)) {
                a->Invalidate(nullptr);
                a->Deactivate();
                delete a;
            }
        }
        // The old pointer is only compared with the list, not followed, since its annotation may
        // have been deleted above.
        m->selected = selectedBefore ? m->indexOf(selectedBefore) : -1;
        return 1;
    });
}

std::int32_t qzOverlayObjGetData(QZOV_HANDLE handle, const char* name, QzOvAttributes* record)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtObjGetData, 0);
        if (!name || !record)
            return failCall(m, kErrBadArgument, kAtObjGetData, 0);
        CqzOvBase* a = namedFor(*m, name, kAtObjGetData);
        // For null, namedFor has already recorded the reason, so nothing is added here.
        return a ? a->GetAttributes(record) : 0;
    });
}

std::int32_t qzOverlayObjSetData(QZOV_HANDLE handle, const char* name, const char* newName,
                                 const QzOvAttributes* record)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtObjSetData, 0);
        // Either newName or record may be missing, but not both, as there would be nothing to
        // change.
        if (!name || (!record && !newName))
            return failCall(m, kErrBadArgument, kAtObjSetData, 0);
        CqzOvBase* a = namedFor(*m, name, kAtObjSetData);
        if (!a)
            return 0;
        // An empty newName means no renaming. A name that equals the current one apart from case
        // is skipped too; the duplicate test would otherwise find this very annotation and refuse
        // it.
        if (newName && *newName && !sameName(newName, a->GetName())) {
            if (const int refused = checkOvNewName(m, newName))
                return failCall(m, refused, kAtObjSetData, 0);
            a->SetName(newName);
            const int at = m->indexOf(a);
            // Taken from GetName, not from newName, so the list holds the name in the form the
            // annotation keeps it.
            if (at >= 0 && static_cast<std::size_t>(at) < m->names.size())
                m->names[static_cast<std::size_t>(at)] = a->GetName();
        }
        if (record) {
            if (!a->SetAttributes(record))
                return 0;
            a->GetUpdateRect(nullptr);
        }
        return 1;
    });
}

std::int32_t qzOverlayObjGetNames(QZOV_HANDLE handle, char* buffer, std::int32_t* size, char separator)
{
    return noThrow(-1, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtObjGetNames, -1);
        if (m->names.empty()) {
            if (size)
                *size = 0;
            return 0;
        }
        std::size_t needed = 0;
        // One byte more for each name: a separator behind it, or the terminator behind the last.
        // Two names of 8 characters need 18.
        for (const std::string& n : m->names)
            needed += n.size() + 1;
        // Only a buffer whose given size takes every name is written.
        if (buffer && size && *size >= 0 && static_cast<std::size_t>(*size) >= needed) {
            // Looked at only when names are about to be written, so a call that merely asks for
            // the size may pass 0.
            if (separator == 0)
                return failCall(nullptr, kZeroSeparator, kAtObjGetNames, -1);
            std::size_t at = 0;
            for (const std::string& n : m->names) {
                std::memcpy(buffer + at, n.data(), n.size());
                at += n.size();
                buffer[at++] = separator;
            }
            // Overwrites the separator behind the last name; needed is at least 1, since an empty
            // list returned earlier.
            buffer[needed - 1] = '\0';
        }
        // Reached with a missing or short buffer as well: the caller gets the size needed and the
        // count of names, and can call again with enough room.
        if (size)
            *size = static_cast<std::int32_t>(needed);
        return static_cast<std::int32_t>(m->names.size());
    });
}

std::int32_t qzOverlayObjGetNameByIndex(QZOV_HANDLE handle, std::int32_t index, char* buffer, std::int32_t size)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtObjGetNameByIndex, 0);
        if (m->names.empty())
            return failCall(m, kNoAnnotations, kAtObjGetNameByIndex, 0);
        if (index < 0 || static_cast<std::size_t>(index) >= m->names.size())
            return failCall(m, kIndexOutOfRange, kAtObjGetNameByIndex, 0);
        if (size <= 0 || !buffer)
            return failCall(nullptr, kErrBadArgument, kAtObjGetNameByIndex, 0);
        const std::string& n = m->names[static_cast<std::size_t>(index)];
        // One byte is held back for the terminator: size 5 takes 4 characters of a name of 8, and
        // the cut name still counts as success. size is at least 1 here, so the subtraction cannot
        // wrap.
        const std::size_t copied = std::min<std::size_t>(n.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(buffer, n.data(), copied);
        buffer[copied] = '\0';
        return 1;
    });
}

std::uint16_t qzOverlayGetUserDataSize(QZOV_HANDLE handle, const OvRect* working)
{
    // 0xFFFF marks failure because 0 is a real answer, an annotation without user data. The return
    // type is spelled out since the conditional below yields an int.
    return noThrow<std::uint16_t>(0xFFFF, [&]() -> std::uint16_t {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall<std::uint16_t>(nullptr, kErrInvalidManager, kAtUserDataSize, 0xFFFF);
        CqzOvBase* a = hitFor(*m, working, kAtUserDataSize);
        return a ? a->GetUserDataSize() : 0xFFFF;
    });
}

std::int32_t qzOverlayGetUserData(QZOV_HANDLE handle, const OvRect* working, plat::BYTE* buffer)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtUserData, 0);
        CqzOvBase* a = hitFor(*m, working, kAtUserData);
        if (!a)
            return 0;
        if (a->GetUserDataSize() == 0)
            return failCall(m, kNoUserData, kAtUserData, 0);
        if (!buffer)
            return failCall(m, kErrBadArgument, kAtUserData, 0);
        // No buffer size is passed in, so the caller must provide at least what
        // qzOverlayGetUserDataSize reports for the same rectangle.
        return a->GetUserData(buffer, a->GetUserDataSize());
    });
}

std::int32_t qzOverlaySetUserData(QZOV_HANDLE handle, const OvRect* working, const plat::BYTE* data,
                                  std::uint16_t size)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtSetUserData, 0);
        CqzOvBase* a = hitFor(*m, working, kAtSetUserData);
        return a ? a->SetUserData(data, size) : 0;
    });
}

std::int32_t qzOverlayGetOptions(QZOV_HANDLE handle, const OvRect* working)
{
    return noThrow(-1, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtGetOptions, -1);
        CqzOvBase* a = hitFor(*m, working, kAtGetOptions);
        // Options with the top bit set come back negative, so a caller has to compare with -1 and
        // not test for below zero.
        return a ? static_cast<std::int32_t>(a->GetOptions()) : -1;
    });
}

std::int32_t qzOverlaySetOptions(QZOV_HANDLE handle, const OvRect* working, std::uint32_t options)
{
    return noThrow(0, [&] {
        CqzOvManager* m = enterCall(handle);
        if (!m)
            return failCall(nullptr, kErrInvalidManager, kAtSetOptions, 0);
        // With a rectangle one annotation is changed. Without one the options go to the whole
        // list, not to the selected annotation as hitFor would have it.
        if (working) {
            CqzOvBase* a = hitFor(*m, working, kAtSetOptions);
            return a ? a->SetOptions(options) : 0;
        }
        if (m->annotations.empty())
            return failCall(m, kNoAnnotations, kAtSetOptions, 0);
        for (int i = 0; i < m->count(); ++i) {
            CqzOvBase* a = m->at(i);
            // An entry with no annotation ends the loop with 0; those before it keep their new
            // options.
            if (!a)
                return 0;
            a->SetOptions(options);
        }
        return 1;
    });
}

} // extern "C"
