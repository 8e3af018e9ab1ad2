// messaging/messenger/peoplelists.cpp — the six contact lists: their text in
// server storage, their groups and persons, who of them is online, and the
// free list-of-lists text.

#include "messaging/messenger/messenger.h"

#include "platform/utf16.h"

#include <strings.h>

namespace prly::messenger {

namespace {

bool sameText(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

struct ListKey {
    std::int32_t listType;
    std::uint16_t key;
};
constexpr ListKey kListKeys[] = {{3, 0}, {10, 200}, {11, 201}, {12, 202}, {13, 203}, {14, 204}};

bool isListKey(std::uint16_t key) { return key == 0 || (key >= 200 && key <= 204); }

} // namespace

std::uint16_t storageKeyOf(std::int32_t listType)
{
    for (const ListKey& k : kListKeys)
        if (k.listType == listType)
            return k.key;
    return 0;
}

bool isStoredListType(std::int32_t listType)
{
    for (const ListKey& k : kListKeys)
        if (k.listType == listType)
            return true;
    return false;
}

std::int32_t personStatusOf(std::uint16_t statusType)
{
    switch (statusType) {
    case 1:
    case 32:
        return 4;
    case 64:
    case 96:
        return 2;
    case 128:
        return 3;
    default:
        return 1;
    }
}

CVyxPLYNPeopleList* CVyxMessenger::listOf(std::int32_t listType)
{
    for (auto& list : peopleLists_)
        if (list && list->listType == listType)
            return list.get();
    return nullptr;
}

// --- members ---

HRESULT CVyxMessenger::InitList(SHORT sListType)
{
    auto held = hold();
    if (listOf(sListType))
        return S_OK;
    for (auto& slot : peopleLists_)
        if (!slot) {
            slot = std::make_unique<CVyxPLYNPeopleList>();
            slot->listType = sListType;
            slot->storageKey = storageKeyOf(sListType);
            return S_OK;
        }
    return E_FAIL;
}

HRESULT CVyxMessenger::UpdateList(SHORT sListType, VARIANT_BOOL bActivate) { return updateList(sListType, bActivate != 0); }

HRESULT CVyxMessenger::updateList(std::int16_t listType, bool activate)
{
    auto held = hold();
    CVyxPLYNPeopleList* list = listOf(listType);
    if (!list)
        return E_FAIL;
    if (!activate) {
        list->empty();
        list->activated = false;
        return S_OK;
    }
    list->activated = true;
    if (loggedIn_ && storage_ && list->persons.empty())
        list->pendingRequest = storage_->loadAttribute(list->storageKey);
    return S_OK;
}

HRESULT CVyxMessenger::StoreList(SHORT sListType, VARIANT* pvtStorageData)
{
    if (pvtStorageData == nullptr || pvtStorageData->vt != VT_BSTR)
        return E_FAIL;
    auto held = hold();
    CVyxPLYNPeopleList* list = listOf(sListType);
    if (!loggedIn_ || !storage_ || !list || !isStoredListType(sListType))
        return E_FAIL;
    list->pendingRequest = storage_->storeAttribute(
        PLYNAttribute(list->storageKey, std::u16string(plat::bstrView(pvtStorageData->bstrVal))));
    return S_OK;
}

HRESULT CVyxMessenger::DeleteList(SHORT sListType)
{
    auto held = hold();
    for (auto& slot : peopleLists_)
        if (slot && slot->listType == sListType) {
            slot.reset();
            return S_OK;
        }
    return E_FAIL;
}

HRESULT CVyxMessenger::AddToListStorageFmt(SHORT sListType, SHORT sObject, SHORT sObjectType, BSTR bstrId,
                                           BSTR bstrShortName, BSTR bstrNickName, VARIANT* pvtStorageData)
{
    if (pvtStorageData == nullptr)
        return E_POINTER;
    std::u16string text;
    if (pvtStorageData->vt == VT_BSTR)
        text = plat::bstrView(pvtStorageData->bstrVal);
    else if (pvtStorageData->vt != VT_EMPTY)
        return E_FAIL;
    std::string line;
    if (isStoredListType(sListType)) {
        if (text.empty())
            text = plat::toUtf16(kStoredListVersionLine);
        const std::string id = plat::bstrToUtf8(bstrId), shortName = plat::bstrToUtf8(bstrShortName),
                          nickName = plat::bstrToUtf8(bstrNickName);
        if (sObject == 2 && sObjectType == 2) {
            // A server group is stored under the id the server knows it by.
            const std::shared_ptr<ResolveWait> wait =
                resolveAndWait(groupResolver_.get(), std::u16string(plat::bstrView(bstrShortName)), true);
            auto held = hold();
            if (wait && wait->ok)
                line = storedGroupLine(2, plat::toUtf8(wait->id), shortName);
        } else if (sObject == 2 && sObjectType == 1) {
            line = storedGroupLine(1, id, shortName);
        } else if (sObject == 1 && (sObjectType == 1 || sObjectType == 2)) {
            line = storedUserLine(sObjectType, id, shortName, nickName);
        }
    }
    text += plat::toUtf16(line);
    BSTR grown = plat::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!grown)
        return E_OUTOFMEMORY;
    plat::VariantClear(pvtStorageData);
    pvtStorageData->vt = VT_BSTR;
    pvtStorageData->bstrVal = grown;
    return S_OK;
}

HRESULT CVyxMessenger::StoreListOfLists(BSTR bstrListOfLists)
{
    auto held = hold();
    if (plat::SysStringLen(bstrListOfLists) == 0 || !loggedIn_ || !storage_)
        return E_FAIL;
    pendingListOfLists_ =
        storage_->storeAttribute(PLYNAttribute(kListOfListsKey, std::u16string(plat::bstrView(bstrListOfLists))));
    return S_OK;
}

HRESULT CVyxMessenger::GetListOfLists(BSTR* pbstrListOfLists)
{
    if (pbstrListOfLists == nullptr)
        return E_POINTER;
    std::shared_ptr<TextWait> wait;
    {
        auto held = hold();
        if (!loggedIn_ || !storage_)
            return E_FAIL;
        wait = listOfListsWait_ = std::make_shared<TextWait>();
        pendingListOfLists_ = storage_->loadAttribute(kListOfListsKey);
    }
    waitUntil([&] { return wait->done; });
    auto held = hold();
    *pbstrListOfLists = plat::SysAllocStringLen(wait->text.data(), static_cast<UINT>(wait->text.size()));
    return wait->ok ? S_OK : E_FAIL;
}

// --- storage answers (the dispatcher thread) ---

void CVyxCommunityService::attrLoaded(StorageEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        CVyxPLYNPeopleList* list = nullptr;
        for (auto& l : m_.peopleLists_)
            if (l && l->pendingRequest != -1 && l->pendingRequest == e.getRequestId())
                list = l.get();
        const std::vector<PLYNAttribute> attributes = e.getAttributes();
        const bool good = e.getRequestResult() == 0;
        if (list) {
            list->pendingRequest = -1;
            if (good && isListKey(list->storageKey) && !attributes.empty()) {
                const std::u16string text = attributes.front().getString();
                if (!text.empty()) {
                    m_.readList(*list, text, out);
                    m_.resolveListMembers(*list, out);
                }
            }
        } else if (m_.pendingListOfLists_ != -1 && e.getRequestId() == m_.pendingListOfLists_) {
            m_.pendingListOfLists_ = -1;
            if (m_.listOfListsWait_) {
                m_.listOfListsWait_->ok = good;
                m_.listOfListsWait_->text = good && !attributes.empty() ? attributes.front().getString() : u"";
                m_.listOfListsWait_->done = true;
                m_.listOfListsWait_.reset();
            }
        }
    }
    m_.wake();
    m_.raise(out);
}

void CVyxCommunityService::attrStored(StorageEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        const bool good = e.getRequestResult() == 0;
        CVyxPLYNPeopleList* list = nullptr;
        for (auto& l : m_.peopleLists_)
            if (l && l->pendingRequest != -1 && l->pendingRequest == e.getRequestId())
                list = l.get();
        if (list) {
            list->pendingRequest = -1;
            out.add(kOnListStore, plat::Variant::ofI2(list->listType), plat::Variant::ofBool(good));
        } else if (m_.pendingListOfLists_ != -1 && e.getRequestId() == m_.pendingListOfLists_) {
            m_.pendingListOfLists_ = -1;
            out.add(kOnListStore, plat::Variant::ofI2(1), plat::Variant::ofBool(good));
        }
    }
    m_.raise(out);
}

void CVyxCommunityService::serviceAvailable(StorageEvent)
{
    // Lists activated before this login, or in an earlier one, load now.
    std::vector<std::int16_t> activated;
    {
        auto held = m_.hold();
        for (auto& l : m_.peopleLists_)
            if (l && l->activated)
                activated.push_back(l->listType);
    }
    for (std::int16_t type : activated)
        m_.updateList(type, true);
}

// --- reading a list and keeping it up to date ---

void CVyxMessenger::readList(CVyxPLYNPeopleList& list, const std::u16string& text, Outbox& out)
{
    std::vector<StoredEntry> entries;
    if (!readStoredList(plat::toUtf8(text), entries))
        return;
    std::vector<CVyxGroup*> groupOf(entries.size(), nullptr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredEntry& e = entries[i];
        if (e.group) {
            CVyxGroup& g = list.groups.emplace_back();
            g.groupId = e.id;
            g.groupName = e.name;
            g.groupType = e.type;
            groupOf[i] = &g;
            // A group is reported alone: the user texts of a group report stay empty.
            if (g.groupType == 1)
                out.add(kOnListUpdate, plat::Variant::ofI2(list.listType), plat::Variant::ofI2(0),
                        plat::Variant::ofI2(0), plat::Variant::ofI2(1), utf8Variant(g.groupName), utf8Variant(""),
                        utf8Variant(""), utf8Variant(""));
            continue;
        }
        CVyxPLYNPerson& p = list.persons.emplace_back();
        p.userType = e.type;
        p.userId = e.id;
        p.shortName = e.name;
        p.nickName = e.nick;
        p.community = e.community;
        p.group = e.groupIndex >= 0 ? groupOf[static_cast<std::size_t>(e.groupIndex)] : nullptr;
    }
}

void CVyxMessenger::resolveListMembers(CVyxPLYNPeopleList& list, Outbox& out)
{
    std::vector<std::string> persons, groups;
    for (const CVyxPLYNPerson& p : list.persons)
        persons.push_back(p.userId);
    for (const CVyxGroup& g : list.groups)
        if (g.groupType == 2)
            groups.push_back(g.groupName);
    for (const std::string& id : persons) {
        setPersonStatus(id, 1, out);
        if (userResolver_)
            userResolver_->resolve(plat::toUtf16(id));
    }
    for (const std::string& name : groups)
        if (groupResolver_)
            groupResolver_->resolve(plat::toUtf16(name));
}

void CVyxMessenger::setPersonStatus(const std::string& userId, std::int32_t status, Outbox& out)
{
    for (auto& list : peopleLists_) {
        if (!list)
            continue;
        for (CVyxPLYNPerson& p : list->persons) {
            if (!sameText(p.userId, userId))
                continue;
            p.status = status;
            out.add(kOnListUpdate, plat::Variant::ofI2(list->listType), plat::Variant::ofI2(static_cast<SHORT>(p.userType)),
                    plat::Variant::ofI2(static_cast<SHORT>(status)),
                    plat::Variant::ofI2(static_cast<SHORT>(p.group ? p.group->groupType : 0)),
                    utf8Variant(p.group ? p.group->groupName : std::string()), utf8Variant(p.userId),
                    utf8Variant(p.shortName), utf8Variant(p.nickName));
        }
    }
}

void CVyxMessenger::watchUser(const PLYNUser& user)
{
    if (!awareness_)
        return;
    if (!watchList_ || watchList_->handle() == -1)
        watchOwnServer();
    if (!watchList_)
        return;
    if (!watchingStatus_) {
        watchList_->addStatusListener(hub_.get());
        watchingStatus_ = true;
    }
    watchList_->addItem(user);
}

void CVyxMessenger::userResolved(const PLYNObject& resolved)
{
    const std::string id = plat::toUtf8(resolved.getId().getIdText());
    std::unique_ptr<PLYNUser> user;
    for (auto& list : peopleLists_)
        if (list)
            for (CVyxPLYNPerson& p : list->persons)
                if (!p.user && sameText(p.userId, id)) {
                    if (const auto* u = dynamic_cast<const PLYNUser*>(&resolved))
                        p.user = std::make_unique<PLYNUser>(*u);
                    else
                        p.user = std::make_unique<PLYNUser>(resolved.getId(), resolved.getName(),
                                                            resolved.getDescription());
                    if (!user)
                        user = std::make_unique<PLYNUser>(*p.user);
                }
    if (user)
        watchUser(*user);
}

void CVyxMessenger::serverGroupResolved(const PLYNObject& group)
{
    const std::string name = plat::toUtf8(group.getName());
    bool wanted = false;
    for (auto& list : peopleLists_)
        if (list)
            for (const CVyxGroup& g : list->groups)
                if (g.groupType == 2 && !g.group && sameText(g.groupName, name))
                    wanted = true;
    if (wanted && groupContentGetter_)
        groupContentGetter_->queryGroupContent(PLYNGroup(group.getId(), group.getName(), group.getDescription()));
}

void CVyxMessenger::groupContent(const GroupContentEvent& e, Outbox& out)
{
    const PLYNGroup group = e.getGroupCopy();
    const std::string id = plat::toUtf8(group.getId().getIdText());
    const auto* members = e.getMembers();
    std::vector<PLYNUser> watched;
    for (auto& list : peopleLists_) {
        if (!list)
            continue;
        for (CVyxGroup& g : list->groups) {
            if (g.groupType != 2 || !sameText(g.groupId, id))
                continue;
            if (!g.group)
                g.group = std::make_unique<PLYNGroup>(group);
            for (std::size_t i = 0; members && i < members->size(); ++i) {
                const auto* member = dynamic_cast<const PLYNUser*>((*members)[i].get());
                if (!member)
                    continue;
                CVyxPLYNPerson& p = list->persons.emplace_back();
                p.userType = 1;
                p.group = &g;
                p.user = std::make_unique<PLYNUser>(*member);
                p.userId = cutText(plat::toUtf8(member->getId().getIdText()), kStoredValueLimit);
                p.shortName = cutText(plat::toUtf8(member->getNickName()), kStoredValueLimit);
                p.nickName = cutText(plat::toUtf8(member->getLoginName()), kStoredValueLimit);
                setPersonStatus(p.userId, 1, out);
                watched.push_back(*member);
            }
        }
    }
    for (const PLYNUser& u : watched)
        watchUser(u);
}

void CVyxCommunityService::groupContentReceived(GroupContentEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        m_.groupContent(e, out);
    }
    m_.raise(out);
}

void CVyxCommunityService::userStatusChanged(StatusEvent e)
{
    Outbox out;
    {
        auto held = m_.hold();
        const PLYNWatchedUser user = e.getWatchedUser();
        m_.setPersonStatus(plat::toUtf8(user.getId().getIdText()), personStatusOf(user.getStatus().getStatusType()),
                           out);
    }
    m_.raise(out);
}

} // namespace prly::messenger
