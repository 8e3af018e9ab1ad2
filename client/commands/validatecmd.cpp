// client/commands/validatecmd.cpp — whether the user may run a document
// command on a document in its lifecycle state: the class's bit for the
// command, the states linked to the class and the roles the class gives the
// user and his group in the document's state, all read from the client cache.
// The library checks again on its side.

#include "client/commands/clcmdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"

#include <array>
#include <memory>

using namespace clcmd;

namespace {

// Passed to fieldText as the size when validate reads the document's state. The literal 65 that
// findState passes for a state's shown name is the same size, so a change here needs the same
// change there for long names to still compare equal.
constexpr std::size_t kDocStateSize = 65;
constexpr DWORD kDocCommandAllowed = 1u << 4;
// The three masks for the document's settings share no bit: allowed is 0x10, this one is 0x160 and
// the set mask is 0x80. Thus validate can set and clear in one expression without one step undoing
// the other.
constexpr DWORD kDocCommandClears = (1u << 5) | (1u << 6) | (1u << 8);
constexpr DWORD kDocCommandSets = 1u << 7;
// The record constants below are plain offsets handed to wordAt and fieldText. They have to match
// the layout of the class, state and role records, and the compiler can't check that.
constexpr std::size_t kClassCommandBits = 2424;
constexpr std::size_t kClassNoValidation = 2428;
constexpr DWORD kClassNoValidationMask = 0x7;
constexpr std::size_t kStateShownName = 3804;
constexpr std::size_t kRoleRights = 760;

constexpr UINT kValidatingText = 8110;
constexpr UINT kClassText = 8111;
constexpr UINT kStateText = 8112;
constexpr UINT kRolesText = 8113;
constexpr UINT kRoleText = 8114;
constexpr UINT kRoleCheckText = 8115;
constexpr UINT kValidationCaption = 10120;
constexpr UINT kNoStateText = 10121;
constexpr UINT kNoRolesReadText = 10122;
constexpr UINT kNoRightText = 10123;
constexpr UINT kNoRolesText = 10124;
// The same two for a user who belongs to no group (an administrator made by
// the first start, say): "(group )" would read as a fault of its own.
constexpr UINT kNoRightWithoutGroupText = 10125;
constexpr UINT kNoRolesWithoutGroupText = 10126;

// The class's bit and the role's right of each validated command.
struct ValidatedCommand {
    LONG cmdId;
    DWORD classBit;   // 0: none
    DWORD right;      // 0: not checked
};
// Several commands share a row's values, such as 13 and 14 with class bit 0x20 and right 0x4. The
// size has to equal the number of entries: a larger one would add a zeroed entry, and command 0
// would then match it.
constexpr std::array<ValidatedCommand, 17> kValidated{{
    {4, 0x800, 0x1},    {5, 0x800, 0x1},    {6, 0x800, 0x1},   {59, 0, 0x1},      {10, 0x8, 0},
    {11, 0x10, 0x2},    {12, 0x10, 0x2},    {13, 0x20, 0x4},   {14, 0x20, 0x4},   {18, 0x100, 0x8},
    {28, 0x200, 0x40},  {30, 0x80, 0x20},   {34, 0x80, 0x20},  {39, 0x80, 0x20},  {37, 0x2000, 0x10},
    {40, 0x1000, 0x80}, {42, 0x40, 0x200},
}};

// The pointer refers into the constant table, so it stays valid and needs no release. Null means
// that the command isn't subject to validation, which both callers turn into S_OK.
const ValidatedCommand* validated(LONG cmdId) noexcept
{
    for (const ValidatedCommand& c : kValidated)
        if (c.cmdId == cmdId)
            return &c;
    return nullptr;
}

// Status texts and messages, only when messages are on.
struct Voice {
    bool on;
    HWND window;
    // Each status call and the closing call in the destructor get the address of this same field,
    // so one Voice has to serve a whole run. A copy would issue a second close.
    LONG opened = 0;
    template <class... T>
    void status(UINT id, T... inserts)
    {
        if (on)
            vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, id, inserts...);
    }
    template <class... T>
    void refuse(UINT id, T... inserts)
    {
        if (on)
            vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kValidationCaption, id, inserts...);
    }
    // Closing here covers each return of validate after the Voice is made, so no exit path needs a
    // close call of its own.
    ~Voice()
    {
        if (on)
            vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    }
};

struct PartialObjects {
    utlVyxList list{};
    ~PartialObjects() { vyxdmobj_PartialObjectListFree(&list); }
    // There is no range check: i has to be below dwNumInList, and the pointer must not be used
    // after the struct is gone, because the destructor frees the list.
    const PartialObject* at(DWORD i) const { return static_cast<const PartialObject*>(list.pArray.get()) + i; }
};

// The state configuration of the document's state among the class's states.
bool findState(std::string& stateObject, const ClientLib* lib, const std::string& className,
               const std::string& docState)
{
    const CacheKeys keys = cacheKeys(lib);
    auto link = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), libraryType(lib), vyxDmObjTypeCfgLink, nullptr);
    // The search pattern has one node, the class. The states come from the object type passed to
    // the list read below.
    link->lNodeCount = 1;
    link->aNodes[0].objType = vyxDmObjTypeClassCfg;
    setFieldText(&link->aNodes[0], offsetof(DmObjHeader, achName), sizeof link->aNodes[0].achName, className);
    PartialObjects links;
    vyxcache_clientReadCfgLinksList(&links.list, keys.library, keys.cacheMachine, keys.soapUrl,
                                    reinterpret_cast<DmObj*>(link.get()), vyxDmObjTypeStateCfg, nullptr);
    // With no links the loop is skipped and the result is false, which validate reports as a
    // missing state. If two linked states show the same name, the first in the list wins.
    for (DWORD i = 0; i < links.list.dwNumInList; ++i) {
        const std::string name = fieldText(links.at(i), offsetof(DmObjHeader, achName), 65);
        if (name.empty())
            continue;
        ObjectRecord state(libraryType(lib), vyxDmObjTypeStateCfg);
        // A state that can't be read is passed over rather than ending the search, since a later
        // link may still hold the wanted one.
        if (!state || vyxcache_clientReadObject(state.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                                vyxDmObjTypeStateCfg, name.c_str()) != S_OK)
            continue;
        if (equalsIgnoringCase(fieldText(state.get(), kStateShownName, 65), docState)) {
            stateObject = name;
            return true;
        }
    }
    return false;
}

// Works from cheap checks to costly ones: table, class name, class record, state, then roles.
// E_FAIL after the Voice is made comes with a refusal text if messages are on.
HRESULT validate(DocId* doc, LONG cmdId, bool messages, HWND window, ClientLib* lib)
{
    const ValidatedCommand* command = validated(cmdId);
    if (!command)
        return S_OK;
    if (!doc)
        return E_FAIL;
    const std::string className = fieldText(doc, 69, 65);
    if (className.empty())
        return S_OK;
    // Both fields are reset before the checks so that results of an earlier validation don't
    // linger. The returns above leave them untouched.
    setWordAt(doc, kDocStatus, 0);
    setWordAt(doc, kDocSettings, wordAt(doc, kDocSettings) & ~kDocCommandAllowed);
    std::string user, group;
    sessionUserAndGroup(lib, 255, user, group);
    Voice voice{messages, window};
    voice.status(kValidatingText);
    voice.status(kClassText, className.c_str());

    const CacheKeys keys = cacheKeys(lib);
    ObjectRecord cls(libraryType(lib), vyxDmObjTypeClassCfg);
    if (!cls || vyxcache_clientReadObject(cls.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                          vyxDmObjTypeClassCfg, className.c_str()) != S_OK)
        return S_OK;
    // One of the three low bits is enough to end validation with S_OK. The allowed bit then stays
    // clear, because it is set only further down.
    if (wordAt(cls.get(), kClassNoValidation) & kClassNoValidationMask)
        return S_OK;
    if (command->classBit != 0 && (wordAt(cls.get(), kClassCommandBits) & command->classBit)) {
        DWORD settings = wordAt(doc, kDocSettings);
        // For example, settings of 0x160 become 0x1F0 after the OR and 0x90 after the mask:
        // allowed and 0x80 are set, the other three bits are gone.
        settings = (settings | kDocCommandAllowed | kDocCommandSets) & ~kDocCommandClears;
        setWordAt(doc, kDocSettings, settings);
    }
    // Command 10 is the table's one entry with right 0. It has to leave here, because a zero right
    // matches no role in the loop below and would end in a refusal.
    if (cmdId == 10)
        return S_OK;

    const std::string docState = fieldText(doc, kDocState, kDocStateSize);
    voice.status(kStateText, docState.c_str());
    std::string stateObject;
    // From here the object name serves the role lookup, while docState, the name the document
    // carries, goes into the messages.
    if (!findState(stateObject, lib, className, docState)) {
        voice.refuse(kNoStateText, docState.c_str(), className.c_str());
        return E_FAIL;
    }
    voice.status(kRolesText);
    PartialObjects roles;
    if (vyxcache_clientReadClassUserGroupRoleList(&roles.list, keys.library, keys.cacheMachine, keys.soapUrl,
                                                  className.c_str(), stateObject.c_str(), user.c_str(),
                                                  group.c_str()) != S_OK) {
        voice.refuse(kNoRolesReadText, className.c_str());
        return E_FAIL;
    }
    // A successful read with no roles gets its own text, apart from a failed read above and from
    // roles that lack the right below.
    if (roles.list.dwNumInList == 0) {
        if (group.empty())
            voice.refuse(kNoRolesWithoutGroupText, user.c_str(), className.c_str(), docState.c_str());
        else
            voice.refuse(kNoRolesText, user.c_str(), group.c_str(), className.c_str(), docState.c_str());
        return E_FAIL;
    }
    // One role with the right is enough, so the loop stops at the first. A role that can't be read
    // counts as not granting it.
    for (DWORD i = 0; i < roles.list.dwNumInList; ++i) {
        const std::string name = fieldText(roles.at(i), offsetof(DmObjHeader, achName), 65);
        voice.status(kRoleText, name.c_str());
        voice.status(kRoleCheckText, name.c_str());
        ObjectRecord role(libraryType(lib), vyxDmObjTypeRole);
        if (!role || vyxcache_clientReadObject(role.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                               vyxDmObjTypeRole, name.c_str()) != S_OK)
            continue;
        // Command 13 needs 0x4: a role with rights 0x6 gives 0x4 and passes, while one with 0x3
        // gives 0 and the next role is tried.
        if (wordAt(role.get(), kRoleRights) & command->right)
            return S_OK;
    }
    if (group.empty())
        voice.refuse(kNoRightWithoutGroupText, user.c_str(), className.c_str(), docState.c_str());
    else
        voice.refuse(kNoRightText, user.c_str(), group.c_str(), className.c_str(), docState.c_str());
    return E_FAIL;
}

} // namespace

// Commands outside the table return S_OK before the pointers are looked at, so for them a null
// document or library is accepted. For validated commands either null gives E_FAIL.
HRESULT vyxvalidatecmd_wipcmdValidate(DocId* docId, LONG cmdId, BOOL showMessages, HWND parent, ClientLib* lib)
{
    if (!validated(cmdId))
        return S_OK;
    if (!docId || !lib)
        return E_FAIL;
    const HRESULT result = validate(docId, cmdId, showMessages != 0, ownerOr(parent), lib);
    // validate cleared the status to 0 at its start, so after a failure the document itself
    // carries E_FAIL for code that looks at it rather than at the return value.
    if (result != S_OK)
        setWordAt(docId, kDocStatus, static_cast<DWORD>(E_FAIL));
    return result;
}
