// messaging/messenger/resolve.cpp — names resolved to users and groups, each
// wait with an answer of its own, and browsing the server's directories.

#include "messaging/messenger/messenger.h"

#include "platform/safearray.h"
#include "platform/utf16.h"

#include <strings.h>

namespace prly::messenger {

namespace {

std::u16string nameAsked(const ResolveEvent& e)
{
    if (!e.getName().empty())
        return e.getName();
    const NameList* names = e.getNameList();
    return names && !names->empty() ? names->front() : std::u16string();
}

std::unique_ptr<PLYNUser> userOf(const PLYNObject& object)
{
    if (const auto* user = dynamic_cast<const PLYNUser*>(&object))
        return std::make_unique<PLYNUser>(*user);
    return std::make_unique<PLYNUser>(object.getId(), object.getName(), object.getDescription());
}

// A two-dimensional array of VARIANTs, rows by columns, both from 1.
SAFEARRAY* table(ULONG rows, ULONG columns)
{
    const plat::SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    return plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
}

void put(SAFEARRAY* array, LONG row, LONG column, plat::Variant value)
{
    const LONG at[2] = {row, column};
    plat::SafeArrayPutElement(array, at, &value);
}

plat::Variant arrayVariant(SAFEARRAY* array)
{
    plat::Variant v;
    if (array) {
        v.vt = VT_ARRAY | VT_VARIANT;
        v.parray = array;
    }
    return v;
}

} // namespace

// --- waits ---

std::shared_ptr<CVyxMessenger::ResolveWait> CVyxMessenger::startResolve(Resolver& resolver,
                                                                       const std::u16string& name, bool group)
{
    // Under the lock, so that the answer finds its wait.
    auto wait = std::make_shared<ResolveWait>();
    wait->group = group;
    resolver.resolve(name);
    resolveWaits_[resolver.lastRequestId()] = wait;
    return wait;
}

std::shared_ptr<CVyxMessenger::ResolveWait> CVyxMessenger::resolveAndWait(Resolver* resolver,
                                                                         const std::u16string& name, bool group)
{
    if (!resolver)
        return nullptr;
    std::shared_ptr<ResolveWait> wait;
    std::uint32_t reqId = 0;
    {
        auto held = hold();
        wait = startResolve(*resolver, name, group);
        reqId = resolver->lastRequestId();
    }
    waitUntil([&] { return wait->done; });
    auto held = hold();
    resolveWaits_.erase(reqId);   // an answer that never came is not awaited any more
    return wait;
}

std::vector<std::uint32_t> CVyxMessenger::awaitedResolutions()
{
    auto held = hold();
    std::vector<std::uint32_t> ids;
    for (const auto& [id, wait] : resolveWaits_)
        ids.push_back(id);
    return ids;
}

std::shared_ptr<CVyxMessenger::ResolveWait> CVyxMessenger::resolveEnded(const ResolveEvent& e, bool found,
                                                                       Outbox& out)
{
    std::shared_ptr<ResolveWait> wait;
    if (const auto it = resolveWaits_.find(e.getRequestId()); it != resolveWaits_.end()) {
        wait = it->second;
        resolveWaits_.erase(it);
    }
    const PLYNObject* match = found ? e.getResolvedObject() : nullptr;
    if (e.getResolveUsers()) {
        if (match)
            userResolved(*match);
        else
            setPersonStatus(plat::toUtf8(nameAsked(e)), 1, out);   // the person asked for, no other
    } else if (match && !(wait && wait->group)) {
        serverGroupResolved(*match);
    }
    if (!wait)
        return nullptr;
    wait->ok = match != nullptr;
    if (match) {
        wait->id = match->getId().getIdText();
        wait->name = match->getName();
        if (e.getResolveUsers())
            wait->user = userOf(*match);
    }
    return wait;
}

// The answer's events are on their way to the sinks before its caller is
// told the wait is over: the caller's last pump then raises them, and they
// reach the sinks before the members' own events of the answer.
void CVyxCommunityService::resolveAnswered(const ResolveEvent& e, bool found)
{
    Outbox out;
    std::shared_ptr<CVyxMessenger::ResolveWait> wait;
    {
        auto held = m_.hold();
        wait = m_.resolveEnded(e, found, out);
    }
    m_.raise(out);
    if (wait) {
        auto held = m_.hold();
        wait->done = true;
    }
    m_.wake();
}

void CVyxCommunityService::resolved(ResolveEvent e) { resolveAnswered(e, true); }

void CVyxCommunityService::resolveConflict(ResolveEvent e) { resolveAnswered(e, false); }

void CVyxCommunityService::resolveFailed(ResolveEvent e) { resolveConflict(std::move(e)); }

HRESULT CVyxMessenger::ResolveUsers(VARIANT vtArrOfNames)
{
    if (!userResolver_ || vtArrOfNames.vt == VT_EMPTY)
        return E_FAIL;
    plat::Variant names;
    VARTYPE element = 0;
    LONG low = 0, high = -1;
    if (FAILED(plat::VariantCopyInd(&names, &vtArrOfNames)) || !(names.vt & VT_ARRAY) || !names.parray ||
        FAILED(plat::SafeArrayGetVartype(names.parray, &element)) ||
        FAILED(plat::SafeArrayGetLBound(names.parray, 1, &low)) ||
        FAILED(plat::SafeArrayGetUBound(names.parray, 1, &high)))
        return E_FAIL;
    // Every name the array holds, whatever its lower bound.
    const ULONG n = high >= low ? static_cast<ULONG>(std::int64_t(high) - low + 1) : 0;
    SAFEARRAY* result = table(4, n);
    if (!result)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < n; ++i) {
        const LONG at[1] = {static_cast<LONG>(low + static_cast<LONG>(i))};
        std::u16string name;
        if (element == VT_VARIANT) {
            plat::Variant v;
            if (SUCCEEDED(plat::SafeArrayGetElement(names.parray, at, &v)) && v.vt == VT_BSTR)
                name = plat::bstrView(v.bstrVal);
        } else if (element == VT_BSTR) {
            BSTR text = nullptr;
            if (SUCCEEDED(plat::SafeArrayGetElement(names.parray, at, &text)))
                name = plat::bstrView(text);
            plat::SysFreeString(text);
        }
        const std::shared_ptr<ResolveWait> wait = resolveAndWait(userResolver_.get(), name, false);
        const LONG column = static_cast<LONG>(i + 1);
        auto held = hold();
        put(result, 1, column, textVariant(name));
        put(result, 2, column, plat::Variant::ofBool(wait && wait->ok));
        put(result, 3, column, textVariant(wait && wait->ok ? wait->id : std::u16string()));
        put(result, 4, column, textVariant(wait && wait->ok ? wait->name : std::u16string()));
    }
    Outbox out;
    out.add(kOnUsersResolved, arrayVariant(result));
    raise(out);
    return S_OK;
}

// --- directories ---

HRESULT CVyxMessenger::get_DirectorySupport(VARIANT_BOOL* value)
{
    if (value == nullptr)
        return E_POINTER;
    auto held = hold();
    *value = directorySupport_ ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
    return S_OK;
}

void CVyxCommunityService::attributeChanged(AttributeEvent e)
{
    if (e.getKey() != kServerDirectoryAttribute)
        return;
    {
        auto held = m_.hold();
        m_.directorySupport_ = true;
    }
    if (m_.directory_)
        m_.directory_->queryAllDirectories();
}

void CVyxMessenger::emptyDirectories()
{
    for (DirectorySlot& d : directories_)
        d = DirectorySlot{};
    directoryCount_ = 0;
    currentDirectory_ = -1;
}

void CVyxMessenger::directoryList(const DirectoryEvent& e)
{
    // Each listing fills the table from its first slot, ten at most.
    emptyDirectories();
    const DirectoryEvent::Directories* list = e.getDirectoryList();
    if (!list)
        return;
    for (const std::unique_ptr<Directory>& d : *list) {
        if (directoryCount_ == kDirectorySlots)
            break;
        if (!d)
            continue;
        DirectorySlot& slot = directories_[directoryCount_++];
        slot.name = cutText(plat::toUtf8(d->getName()), kDirectoryNameBuffer - 1);
        slot.handle = std::make_shared<Directory>(*d);
    }
}

void CVyxCommunityService::onDirectoryList(DirectoryEvent e)
{
    auto held = m_.hold();
    m_.directoryList(e);
}

HRESULT CVyxMessenger::GetDirectories(VARIANT* pvtArrOfNames)
{
    if (pvtArrOfNames == nullptr)
        return E_POINTER;
    plat::VariantInit(pvtArrOfNames);
    auto held = hold();
    SAFEARRAY* array = plat::SafeArrayCreateVector(VT_VARIANT, 1, directoryCount_);
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < directoryCount_; ++i) {
        plat::Variant name = utf8Variant(directories_[static_cast<std::size_t>(i)].name);
        const LONG at[1] = {i + 1};
        plat::SafeArrayPutElement(array, at, &name);
    }
    pvtArrOfNames->vt = VT_ARRAY | VT_VARIANT;
    pvtArrOfNames->parray = array;
    return S_OK;
}

HRESULT CVyxMessenger::GetDirectoryContent(BSTR bstrDirectoryName, BSTR bstrStartAt)
{
    std::shared_ptr<Directory> directory;
    {
        auto held = hold();
        if (!loggedIn_)
            return E_FAIL;
        const std::string wanted = plat::bstrToUtf8(bstrDirectoryName);
        int found = -1;
        for (std::size_t i = 0; i < kDirectorySlots && found < 0; ++i)
            if (!directories_[i].name.empty() && ::strcasecmp(directories_[i].name.c_str(), wanted.c_str()) == 0)
                found = static_cast<int>(i);
        if (found < 0 || !directories_[static_cast<std::size_t>(found)].handle)
            return E_FAIL;
        currentDirectory_ = found;
        directoryStartName_ = plat::bstrView(bstrStartAt);
        directory = directories_[static_cast<std::size_t>(found)].handle;
    }
    directory->setMaxEntries(kDirectoryPage);
    directory->addDirectoryListener(hub_.get());
    directory->open();
    return S_OK;
}

void CVyxCommunityService::onOpened(DirectoryEvent e)
{
    auto held = m_.hold();
    if (m_.currentDirectory_ < 0)
        return;
    const auto& current = m_.directories_[static_cast<std::size_t>(m_.currentDirectory_)];
    if (!current.handle || !e.getDirectory() || e.getDirectory()->getName() != current.handle->getName())
        return;
    m_.pendingDirectoryRequest_ = m_.directoryStartName_.empty()
                                      ? current.handle->queryEntries(false)
                                      : current.handle->queryEntriesFrom(m_.directoryStartName_);
}

void CVyxCommunityService::onEntries(DirectoryEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        if (m_.currentDirectory_ < 0 || e.getRequestId() != m_.pendingDirectoryRequest_)
            return;
        const auto& current = m_.directories_[static_cast<std::size_t>(m_.currentDirectory_)];
        const DirectoryEvent::Entries* entries = e.getEntries();
        const ULONG m = entries ? static_cast<ULONG>(entries->size()) : 0;
        SAFEARRAY* content = table(3, m);
        LONG column = 0;
        for (ULONG i = 0; content && i < m; ++i) {
            const PLYNObject* entry = (*entries)[i].get();
            const SHORT kind = dynamic_cast<const PLYNUser*>(entry) ? 1 : dynamic_cast<const PLYNGroup*>(entry) ? 2 : 0;
            if (kind == 0)
                continue;   // neither a user nor a group
            ++column;
            put(content, 1, column, textVariant(entry->getId().getIdText()));
            put(content, 2, column, textVariant(entry->getName()));
            put(content, 3, column, plat::Variant::ofI2(kind));
        }
        if (current.handle) {
            current.handle->close();
            current.handle->removeDirectoryListener(this);
        }
        out.add(kOnDirectoryContent, utf8Variant(current.name), plat::Variant::ofBool(true), arrayVariant(content));
    }
    m_.raise(out);
}

void CVyxCommunityService::onOpenFailed(DirectoryEvent)
{
    Outbox out;
    {
        auto held = m_.hold();
        if (m_.currentDirectory_ < 0)
            return;
        const auto& current = m_.directories_[static_cast<std::size_t>(m_.currentDirectory_)];
        if (current.handle)
            current.handle->removeDirectoryListener(this);
        out.add(kOnDirectoryContent, utf8Variant(current.name), plat::Variant::ofBool(false), plat::Variant());
    }
    m_.raise(out);
}

void CVyxCommunityService::onEntriesFailed(DirectoryEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        if (m_.currentDirectory_ < 0 || e.getRequestId() != m_.pendingDirectoryRequest_)
            return;
        const auto& current = m_.directories_[static_cast<std::size_t>(m_.currentDirectory_)];
        if (current.handle) {
            current.handle->close();
            current.handle->removeDirectoryListener(this);
        }
        out.add(kOnDirectoryContent, utf8Variant(current.name), plat::Variant::ofBool(false), plat::Variant());
    }
    m_.raise(out);
}

} // namespace prly::messenger
