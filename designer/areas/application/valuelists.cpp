// designer/areas/application/valuelists.cpp — the value-list family: the
// value lists branch with its two folders, its commands and drops, and the
// value-list editor.

#include "designer/areas/application/cfgtwarea.h"
#include "designer/areas/application/valuelistdlg.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/filedialog.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/textutil.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "interfaces/cfgutilexports.h"
#include "platform/winerror.h"

#include "platform/asciitext.h"
#include "platform/utf8check.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Page ids serve as string ids and as the tabs' item data. They are numbered apart from the
// controls, so 23910 here and kVlExtraEntry do not clash, nor do kMsgInList and kVlAllUsers.
constexpr UINT kListDefinitionPage = 23910;
constexpr UINT kListReplicationPage = 23912;
constexpr UINT kMsgInList = 23947;
constexpr UINT kWarningCaption = 2048;
constexpr LONG kAccessNames = 20;
constexpr LONG kSubKindAcls = 0, kSubKindPrivileges = 3;
constexpr LONG kPickOneSavedSearch = 112;
// A name search for users: every user, or the members of the group named.
constexpr LONG kUserNames = 2;
// Byte offsets into the search record, which listUsers() fills by memcpy. They must agree with
// that record's layout; the compiler does not check them.
constexpr std::size_t kUserSearchMembers = 508, kUserSearchClass = 512, kUserSearchGroup = 516;
constexpr std::size_t kUserSearchGroupSize = 257;
// In the order the combo shows them. The number itself is the row's item data and is what save()
// stores in limit.lNumber.
constexpr LONG kObjectTypes[] = {6,  8,  9,  10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 23,
                                 25, 15, 33, 34, 44, 45, 46, 47, 48, 49, 50, 51, 60, 14};

// The first and last control of each kind's page.
struct KindPage {
    // Both ends belong to the range and take in the page's labels, whose ids have no name in the
    // enum.
    int kind, first, last;
};
// There is no row for kind 5, which the kind combo does not offer either. A new control of a page
// must get an id inside its kind's range, or showPage() will hide it and not bring it back.
constexpr KindPage kKindPages[] = {{0, 23930, 23935}, {1, 23940, 23952}, {2, 23960, 23966}, {3, 23970, 23972},
                                   {4, 23980, 23986}, {6, 23990, 23994}, {7, 24000, 24004}};

const plat::DialogTemplate& valueListTemplate()
{
    // Built on the first call and kept. The controls of all kinds and pages lie in this one
    // template, and showPage() decides which of them are visible.
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kValueListDialog, "Value List");
        add(kVlTabs, ControlKind::kTab);
        add(kVlNameLabel, ControlKind::kStatic, "Name:");
        add(kVlName, ControlKind::kEdit);
        add(kVlKindLabel, ControlKind::kStatic, "Values from:");
        add(kVlKind, ControlKind::kCombo);
        add(kVlDescriptionLabel, ControlKind::kStatic, "Description:");
        add(kVlDescription, ControlKind::kEdit);
        add(kVlExtraEntry, ControlKind::kCheckBox, "Offer an empty entry first");
        add(kVlValues, ControlKind::kListView, "", st::kMultiSelect);
        add(kVlRemove, ControlKind::kButton, "Remove");
        add(kVlUp, ControlKind::kButton, "Up");
        add(kVlDown, ControlKind::kButton, "Down");
        add(kVlSort, ControlKind::kButton, "Sort");

        // The bare numbers are labels. 23930 opens the range of kind 0, so the label is shown and
        // hidden with the field it describes; the same goes for the later pages.
        add(23930, ControlKind::kStatic, "Value:");
        add(kVlValue, ControlKind::kEdit);
        add(kVlAdd, ControlKind::kButton, "Add");
        add(kVlImport, ControlKind::kButton, "Import...");
        add(kVlExport, ControlKind::kButton, "Export...");

        add(23940, ControlKind::kStatic, "Show users by:");
        add(kVlUserForm, ControlKind::kCombo);
        // kGroup starts a new set of radios. Library or one group is one choice, all or selected
        // users another, so the two pairs combine in four ways, which the kVlAddUsers command
        // tells apart.
        add(kVlAllLibraryUsers, ControlKind::kRadio, "Users of the library", st::kGroup);
        add(kVlGroupUsers, ControlKind::kRadio, "Users of one group");
        add(kVlGroupName, ControlKind::kEdit);
        add(kVlPickGroup, ControlKind::kButton, "Group...");
        add(kVlAllUsers, ControlKind::kRadio, "All of them", st::kGroup);
        add(kVlSelectedUsers, ControlKind::kRadio, "Selected users");
        add(kVlListUsers, ControlKind::kButton, "List Users");
        add(kVlUserPicks, ControlKind::kListView, "", st::kMultiSelect);
        add(kVlAddUsers, ControlKind::kButton, "Add Users");

        add(23960, ControlKind::kStatic, "Show groups by:");
        add(kVlGroupForm, ControlKind::kCombo);
        add(kVlAllGroups, ControlKind::kRadio, "All groups", st::kGroup);
        add(kVlSelectedGroups, ControlKind::kRadio, "Selected groups");
        add(kVlGroupPicks, ControlKind::kListView, "", st::kMultiSelect);
        add(kVlAddGroups, ControlKind::kButton, "Add Groups");

        add(23970, ControlKind::kStatic, "Names of:");
        add(kVlObjectType, ControlKind::kCombo);

        add(23980, ControlKind::kStatic, "Saved search:");
        add(kVlSearchDoc, ControlKind::kEdit);
        add(kVlPickSearch, ControlKind::kButton, "Choose...");
        add(kVlShowSearch, ControlKind::kButton, "Properties...");
        add(23984, ControlKind::kStatic, "Property:");
        add(kVlSearchProperty, ControlKind::kCombo);

        add(kVlAllAcls, ControlKind::kRadio, "All access control lists", st::kGroup);
        add(kVlSelectedAcls, ControlKind::kRadio, "Selected lists");
        add(kVlAclPicks, ControlKind::kListView, "", st::kMultiSelect);
        add(kVlAddAcls, ControlKind::kButton, "Add Lists");

        add(kVlAllPrivileges, ControlKind::kRadio, "All privilege sets", st::kGroup);
        add(kVlSelectedPrivileges, ControlKind::kRadio, "Selected sets");
        add(kVlPrivilegePicks, ControlKind::kListView, "", st::kMultiSelect);
        add(kVlAddPrivileges, ControlKind::kButton, "Add Sets");

        add.tail(24010, kVlClose, kVlSave);
        return add.done();
    }();
    return tpl;
}

// Copies the texts out of the record. A slot without a text is passed over, so the result can be
// shorter than the held count.
std::vector<std::string> valuesOf(const CvlListCfg& list)
{
    std::vector<std::string> out;
    const DWORD n = vyxutil_utlVyxListHeldCount(&list.values, sizeof(plat::Slot<char>));
    for (DWORD i = 0; i < n; ++i) {
        const auto* slot =
            static_cast<const plat::Slot<char>*>(vyxutil_utlVyxListItem(&list.values, i, sizeof(plat::Slot<char>)));
        if (const char* v = slot ? slot->get() : nullptr)
            out.emplace_back(v);
    }
    return out;
}

void replaceValues(CvlListCfg& list, const std::vector<std::string>& values)
{
    // Deleted from the last one backwards, so the index stays right as the count shrinks. The loop
    // relies on each deletion lowering dwNumInList.
    while (list.values.dwNumInList > 0)
        vyxdmobj_CvlListDeleteObject(&list.values, list.values.dwNumInList - 1);
    vyxutil_utlVyxListFree(&list.values, nullptr, sizeof(plat::Slot<char>));
    // The pointers borrow from values, which outlives the call that stores them.
    std::vector<const char*> texts;
    for (const std::string& v : values)
        texts.push_back(v.c_str());
    vyxdmobj_CvlListStoreValues(&list.values, texts.data(), static_cast<DWORD>(texts.size()));
}

// The names of a name list into a pick list: display names for form 1.
void fillPickList(plat::Control* picks, const utlVyxList& names, int form)
{
    // A name without a display name falls back to the plain name even in form 1, so no row is left
    // blank.
    const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
    const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
    for (DWORD i = 0; i < count; ++i)
        picks->addItem(fieldText(form == 1 && entries[i].achDisplayName[0] ? entries[i].achDisplayName
                                                                           : entries[i].achName));
}

// Looks through the whole list. addValue() does so for each value it adds, which is why
// importFile() goes another way.
bool holds(const std::vector<std::string>& values, const std::string& value)
{
    return std::any_of(values.begin(), values.end(), [&](const std::string& v) { return equalNoCase(v, value); });
}

std::string trimmedSpace(const std::string& text)
{
    // The carriage return is among the characters trimmed. That matters for imported files with CR
    // LF line ends, since getline() takes off the LF alone.
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

} // namespace

// Forms 2 and 3 give classes 1 and 2. Forms 0 and 1 both give 0: they run the same search and
// differ in the name shown for each hit.
LONG userClassOfForm(int form) { return form == 2 ? 1 : form == 3 ? 2 : 0; }

std::vector<std::string> importedValues(const std::string& path, const std::vector<std::string>& present)
{
    std::vector<std::string> added;
    // A file that cannot be opened gives an empty result, the same as a file that holds nothing
    // new. Binary mode leaves the bytes as they are.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return added;
    // A set of the values held, by their case-folded form: a file of many
    // thousand lines is taken in about the time it takes to read.
    std::unordered_set<std::string> seen;
    // Seeding the set with the values present lets a single insertion test both for them and for
    // repeats within the file.
    for (const std::string& v : present)
        seen.insert(plat::asciiLowered(v));
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = 0;
        // A line of 600 ASCII bytes gives pieces of 255, 255 and 90, with at going from 0 to 255,
        // 510 and 600. An empty line passes through once, with nothing to add.
        do {
            // A three-byte character starting at offset 254 of a piece does not fit into 255
            // bytes, so the cut falls before it and it opens the next piece. The loop needs at
            // least one byte back for a rest that is not empty.
            const std::size_t take = plat::wholeUtf8Prefix(std::string_view(line).substr(at), kVlValueMax);
            std::string value = trimmedSpace(line.substr(at, take));
            // insert() reports whether the folded form was new. The value itself is kept in its
            // own spelling, that of its first appearance.
            if (!value.empty() && seen.insert(plat::asciiLowered(value)).second)
                added.push_back(std::move(value));
            at += take;
        } while (at < line.size());
    }
    return added;
}

bool exportValues(const std::string& path, const std::vector<std::string>& values)
{
    // Binary keeps each line end a single LF on every platform, and trunc discards what the file
    // held before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    // A value made of blanks is empty once trimmed and gets no line, so an exported file can have
    // fewer lines than the list has rows.
    for (const std::string& v : values)
        if (const std::string t = trimmedSpace(v); !t.empty())
            out << t << '\n';
    return static_cast<bool>(out);
}

// The base class holds the record as a DmObj pointer and list() casts it back. It also gets the
// ids of the save and close buttons.
ValueListDialog::ValueListDialog(ClientLib* lib, CvlListCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(valueListTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kVlSave,
                   kVlClose)
{
}

LONG ValueListDialog::libType() const { return lib_->session.hdr.libType; }

int ValueListDialog::chosenKind() const
{
    // The kind is the row's item data, not its position: rows 0 to 4 are kinds 0 to 4, but the
    // next row is kind 6. With no row chosen the result is -1, which showPage() and save() both
    // allow for.
    const plat::Control* c = control(kVlKind);
    return c->selection() >= 0 ? static_cast<int>(c->itemData(c->selection())) : -1;
}

// The list view holds the values while the dialog is open. The record's own list is read by load()
// and replaced by save().
std::vector<std::string> ValueListDialog::values() const
{
    std::vector<std::string> out;
    const plat::Control* c = control(kVlValues);
    for (int i = 0; i < c->itemCount(); ++i)
        out.push_back(c->itemText(i));
    return out;
}

bool ValueListDialog::onInitDialog()
{
    // The outcome is kept for readStored() below, which is called once the controls are filled.
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 23901 : mode_ == kModeEdit ? 23902 : mode_ == kModeView ? 23903 : 23900;
    setTitle(areaString(title));
    // An existing list keeps its name while it is edited; a copy needs a new one, so the field
    // stays open there.
    enableControl(kVlName, mode_ != kModeEdit);
    // The first radio of each group, so every pair starts with one choice made, the one for the
    // whole set.
    for (int radio : {kVlAllLibraryUsers, kVlAllUsers, kVlAllGroups, kVlAllAcls, kVlAllPrivileges})
        setChecked(radio, 1);
    for (LONG type : kObjectTypes) {
        char name[256] = {};
        vyxcfgutil_objtypeGetDisplayName(name, type);
        control(kVlObjectType)->addItem(name, static_cast<DWORD>(type));
    }
    // Selecting by data needs the rows to be there, so each default is set after its combo is
    // filled.
    selectByData(kVlObjectType, vyxDmObjTypeClassCfg);
    // The string id less 23930 is the kind: 23933, for example, is the text of kind 3.
    for (UINT id = 23930; id <= 23934; ++id)
        control(kVlKind)->addItem(areaString(id), id - 23930);
    // Access control lists are offered as a source in Holdfast libraries alone.
    if (libType() == vyxLibTypeHoldfastMgr)
        control(kVlKind)->addItem(areaString(23935), 6);
    selectByData(kVlKind, 0);
    // The texts do not follow the form numbers: form 1 uses 23943 and form 3 uses 23941. The pairs
    // keep the two apart, and the form is what is stored.
    const std::pair<UINT, DWORD> userForms[] = {{23940, 0}, {23943, 1}, {23942, 2}, {23941, 3}};
    for (auto [text, form] : userForms)
        control(kVlUserForm)->addItem(areaString(text), form);
    selectByData(kVlUserForm, 0);
    control(kVlGroupForm)->addItem(areaString(23945), 0);
    control(kVlGroupForm)->addItem(areaString(23946), 1);
    selectByData(kVlGroupForm, 1);
    control(kVlValues)->addColumn(areaString(23915), 200);
    for (int picks : {kVlUserPicks, kVlGroupPicks, kVlAclPicks, kVlPrivilegePicks})
        control(picks)->addColumn("", 200);
    control(kVlName)->setTextLimit(libType() == vyxLibTypeBrixomDS ? 28 : 64);
    control(kVlDescription)->setTextLimit(kDescriptionLimit);
    control(kVlValue)->setTextLimit(kVlValueMax);
    control(kVlSearchDoc)->setTextLimit(199);
    plat::Control* tabs = control(kVlTabs);
    tabs->addItem(areaString(kListDefinitionPage), kListDefinitionPage);
    tabs->setSelection(0);

    // The combos, columns and limits above must be in place by now, since load() selects rows by
    // their data and adds values to the list.
    if (!readStored(activated))
        return true;
    if (mode_ != kModeNew) {
        load();
        // The replication page appears for records marked as stored, so a new list has the
        // definition page alone.
        if (list()->hdr.dwFlags & kDmObjFlagStored)
            tabs->addItem(areaString(kListReplicationPage), kListReplicationPage);
    }
    // With the default radios this disables the group's name and button, the user list and its
    // List Users button until the matching radio is clicked.
    applyUserRadios();
    showPage();
    return true;
}

void ValueListDialog::load()
{
    const CvlListCfg& l = *list();
    setItemText(kVlName, fieldText(l.hdr.achName));
    setItemText(kVlDescription, fieldText(l.achDescription));
    // The low four bits of the flags are the kind and bit 4 is the extra entry: 0x13 means kind 3
    // with an empty entry offered first.
    setChecked(kVlExtraEntry, (l.dwFlags & kVlExtraEntryFlag) ? 1 : 0);
    const int kind = static_cast<int>(l.dwFlags & kVlKindMask);
    selectByData(kVlKind, static_cast<DWORD>(kind));   // kind 7 is not offered: nothing is selected
    // limit.lNumber has a meaning for each kind: the object type for kind 3, and the form in which
    // names are shown for kinds 1 and 2. save() writes it by the same rule.
    if (kind == 3)
        selectByData(kVlObjectType, static_cast<DWORD>(l.limit.lNumber));
    if (kind == 1)
        selectByData(kVlUserForm, static_cast<DWORD>(l.limit.lNumber));
    if (kind == 2)
        selectByData(kVlGroupForm, static_cast<DWORD>(l.limit.lNumber));
    // The field shows the document's id without its version, and save() likewise stores the id
    // with no version. An id that cannot be read leaves the field blank.
    if (kind == 4) {
        char id[256] = {};
        char version[64] = {};
        if (SUCCEEDED(vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &l.docId)))
            setItemText(kVlSearchDoc, id);
    }
    // Kinds 3 and 4 name a source instead of listing values. Values are added without a message,
    // so a repeat in the record is passed over quietly when the list opens.
    if (kind == 0 || kind == 1 || kind == 2 || kind == 6 || kind == 7)
        for (const std::string& v : valuesOf(l))
            addValue(v, false);
    showReplica(kVlSource, kVlTime);
}

void ValueListDialog::showPage()
{
    // Everything between the tab's own row of fields and the end of the replication page is hidden
    // first, so what shows afterwards does not depend on the page or kind shown before.
    showRange(23920, 24014, false);
    if (equalNoCase(selectedTab(kVlTabs), areaString(kListReplicationPage))) {
        showRange(24010, 24014, true);
    } else {
        const int kind = chosenKind();
        // The value list with its Remove, Up, Down and Sort buttons is shared by the kinds that
        // keep values. It stays hidden for kinds 3 and 4, and when no kind is chosen.
        if (kind != 3 && kind != 4 && kind >= 0)
            showRange(23920, 23926, true);
        for (const KindPage& p : kKindPages)
            if (p.kind == kind)
                showRange(p.first, p.last, true);
        // The properties are fetched when the search page is first needed. While the combo is
        // empty, a later visit asks again; once filled, it is left alone.
        if (kind == 4 && control(kVlSearchProperty)->itemCount() == 0) {
            utlVyxList names{};
            if (SUCCEEDED(vyxcfgutil_cfgGetPropertyList(nullptr, &names, lib_, 0, handle()))) {
                const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry));
                const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
                for (DWORD i = 0; i < count; ++i) {
                    // The combo shows display names, while the record stores the plain name. Each
                    // row's item data is the index of its name in properties_, so the two must be
                    // filled in step.
                    properties_.push_back(fieldText(entries[i].achName));
                    control(kVlSearchProperty)->addItem(fieldText(entries[i].achDisplayName),
                                                        static_cast<DWORD>(i));
                }
            }
            vyxdmobj_NameListFree(&names);
            // The stored property is looked up right after the filling and not on later calls, so
            // a choice the person has made since is not overwritten.
            const std::string stored = fieldText(list()->limit.achText);
            for (std::size_t i = 0; i < properties_.size(); ++i)
                if (equalNoCase(properties_[i], stored)) {
                    control(kVlSearchProperty)->setSelection(static_cast<int>(i));
                    break;
                }
        }
        // The choice of name form is for Holdfast libraries. These ids lie inside the ranges shown
        // above, so hiding them has to come after.
        if (libType() != vyxLibTypeHoldfastMgr)
            for (int id : {23940, int(kVlUserForm), 23960, int(kVlGroupForm)})
                showControl(id, false);
    }
    updateButtons();
    // Comes after updateButtons(), which may enable buttons. The value list is left enabled so
    // that a long one can still be scrolled, and Close so that the dialog can be left.
    if (mode_ == kModeView)
        disableRange(23902, 24014, {kVlClose, kVlValues});
}

void ValueListDialog::updateButtons()
{
    const bool selected = !control(kVlValues)->selectedItems().empty();
    for (int id : {kVlRemove, kVlUp, kVlDown})
        enableControl(id, selected);
    // An empty list no longer holds a literal for a whole set, so adding users and groups is
    // possible again. The buttons for access control lists and privilege sets are given back by
    // removeValues().
    if (control(kVlValues)->itemCount() == 0) {
        enableControl(kVlAddUsers, true);
        enableControl(kVlAddGroups, true);
    }
}

// False means that the list is unchanged, because the value was empty or already there. kVlAdd
// uses the result to decide whether to empty the field.
bool ValueListDialog::addValue(const std::string& value, bool tell)
{
    if (value.empty())
        return false;
    if (holds(values(), value)) {
        if (tell)
            vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONWARNING,
                                       kWarningCaption, kMsgInList, value.c_str());
        return false;
    }
    plat::Control* c = control(kVlValues);
    c->addItem(value.substr(0, kVlValueMax));
    widenColumns(c);
    return true;
}

void ValueListDialog::setValues(const std::vector<std::string>& values)
{
    // Clearing drops the selection as well, so a caller that wants a row selected must select it
    // again. Repeats are dropped without a message.
    control(kVlValues)->clearItems();
    for (const std::string& v : values)
        addValue(v, false);
}

// A picked row that the list already holds is told to the person, one message for each, and the
// remaining rows are still added.
void ValueListDialog::addPicked(int picks)
{
    const plat::Control* c = control(picks);
    for (int row : c->selectedItems())
        addValue(c->itemText(row), true);
}

void ValueListDialog::addAllLiteral(const char* literal, int addButton)
{
    // The literal stands for the whole set, so it replaces all the values listed. Its button stays
    // disabled until the literal is removed.
    setValues({literal});
    enableControl(addButton, false);
}

void ValueListDialog::applyUserRadios()
{
    // The two pairs of radios are read apart: the first governs the group's name and its button,
    // the second the list of users and List Users.
    const bool group = isChecked(kVlGroupUsers) == 1;
    enableControl(kVlGroupName, group);
    enableControl(kVlPickGroup, group);
    const bool selected = isChecked(kVlSelectedUsers) == 1;
    enableControl(kVlUserPicks, selected);
    enableControl(kVlListUsers, selected);
}

void ValueListDialog::applyPickRadio(int selectedRadio, int picks)
{
    // The list to pick from can be used only while its "selected" radio is on; the radio for the
    // whole set needs no picking.
    enableControl(picks, isChecked(selectedRadio) == 1);
}

void ValueListDialog::fillGroups()
{
    const int form = static_cast<int>(selectedData(kVlGroupForm, 1));
    // groupsForm_ starts at -1, which no form has, so the first call fills the list. After that it
    // is filled again only when the form differs from the one shown.
    if (form == groupsForm_)
        return;
    groupsForm_ = form;
    plat::Control* c = control(kVlGroupPicks);
    c->clearItems();
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetGroupList(nullptr, &names, lib_, handle())))
        fillPickList(c, names, form);
    vyxdmobj_NameListFree(&names);
}

void ValueListDialog::fillNames(int picks, LONG subKind, bool& filled)
{
    if (filled)
        return;
    // filled refers to the caller's member flag. Setting it before the query means that the
    // library is asked once in the life of the dialog, even when the answer is an empty list.
    filled = true;
    for (const std::string& name : libraryNames(lib_, kAccessNames, subKind, "", handle()))
        control(picks)->addItem(name);
}

void ValueListDialog::listUsers()
{
    plat::Control* c = control(kVlUserPicks);
    c->clearItems();
    // With one group chosen but no name given there is nothing to search for. The old hits have
    // been cleared by then, so they cannot be taken for an answer.
    if (isChecked(kVlGroupUsers) == 1 && trimmed(itemText(kVlGroupName)).empty())
        return;
    const int form = static_cast<int>(selectedData(kVlUserForm, 0));
    DmObj* search = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&search, libType(), vyxDmObjTypeVyxSearch, nullptr)))
        return;
    // Owned from here on, so the search record is released on every way out. The raw pointer stays
    // in use for the fields below.
    std::unique_ptr<DmObj, ObjectAllocFree> owned(search);
    auto* bytes = reinterpret_cast<BYTE*>(search);
    const LONG scope = kUserNames, userClass = userClassOfForm(form);
    const LONG members = isChecked(kVlGroupUsers) == 1 ? 1 : 0;
    // Copied byte by byte, because the fields are known here by offset and not as members of a
    // type.
    std::memcpy(bytes + kCfgSearchScope, &scope, sizeof scope);
    std::memcpy(bytes + kUserSearchMembers, &members, sizeof members);
    std::memcpy(bytes + kUserSearchClass, &userClass, sizeof userClass);
    // The group's name is written only when members is 1; otherwise the field stays as the
    // initialization left it.
    if (members)
        putField(reinterpret_cast<char*>(bytes + kUserSearchGroup), kUserSearchGroupSize,
                 trimmed(itemText(kVlGroupName)));
    utlVyxList names{};
    if (SUCCEEDED(vyxcfgutil_cfgGetLibNameList(nullptr, reinterpret_cast<VyxSearch*>(search), &names, lib_, handle())))
        fillPickList(c, names, form);
    vyxdmobj_NameListFree(&names);
}

void ValueListDialog::pickGroup()
{
    utlVyxList names{};
    std::string chosen;
    if (SUCCEEDED(vyxcfgutil_SelectGroups(&names, 1, lib_, 0, handle())) &&
        vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry)) > 0)
        chosen = fieldText(vyxutil_utlVyxListItems<NameEntry>(names)[0].achName);
    // The name has been copied into chosen by now, so the list and its entries can be released.
    vyxdmobj_NameListFree(&names);
    setItemText(kVlGroupName, chosen);
}

void ValueListDialog::moveValue(int step)
{
    plat::Control* c = control(kVlValues);
    const std::vector<int> selected = c->selectedItems();
    if (selected.empty())
        return;
    // With several rows selected, the first one moves and the others stay where they are.
    const int from = selected.front();
    const int to = from + step;
    // The first row cannot move up nor the last one down; the list is then left untouched,
    // selection included.
    if (to < 0 || to >= c->itemCount())
        return;
    std::vector<std::string> v = values();
    // With row 2 moved up, from is 2 and to is 1: the two texts change places in a copy, and the
    // list is rebuilt from it.
    std::swap(v[static_cast<std::size_t>(from)], v[static_cast<std::size_t>(to)]);
    setValues(v);
    // The rebuilding lost the selection. Selecting the row at its new place lets Up or Down be
    // pressed again for the same value.
    c->setItemSelected(to, true);
}

void ValueListDialog::removeValues()
{
    plat::Control* c = control(kVlValues);
    std::vector<int> selected = c->selectedItems();
    // Highest row first: deleting row 1 before row 3 would shift the rows below, and the second
    // deletion would hit the wrong value.
    std::sort(selected.rbegin(), selected.rend());
    for (int row : selected) {
        const std::string value = c->itemText(row);
        // Removing the literal for a whole set gives its add button back, even if other values
        // remain. The text has to be read before the row is deleted.
        if (value == kAllAclsLiteral)
            enableControl(kVlAddAcls, true);
        if (value == kAllPrivilegesLiteral)
            enableControl(kVlAddPrivileges, true);
        c->deleteItem(row);
    }
}

void ValueListDialog::importFile()
{
    char path[261] = {};
    if (FAILED(vyxutil_fileFileOpen(path, areaString(23920).c_str(), areaString(23922).c_str(), 1, 1)) || !path[0])
        return;
    // The import leaves out what the list holds and its own repeats: its
    // values go in as they are, the columns widened once, so a long file
    // takes no look through the whole list for each of its values.
    plat::Control* c = control(kVlValues);
    // values() is taken before anything is added, so the comparison is with the list as it stood
    // when the file was chosen.
    const std::vector<std::string> added = importedValues(path, values());
    for (const std::string& v : added)
        c->addItem(v);
    if (!added.empty())
        widenColumns(c);
}

void ValueListDialog::exportFile()
{
    char path[261] = {};
    // A cancelled dialog leaves the path empty, and then no file is touched.
    if (FAILED(vyxutil_fileFileSaveAs(path, "", areaString(23920).c_str(), "", areaString(23921).c_str(), handle())) ||
        !path[0])
        return;
    exportValues(path, values());
}

void ValueListDialog::onEvent(const plat::ControlEvent& e)
{
    using Ev = plat::ControlEvent;
    if (e.kind == Ev::kSelectionChanged) {
        // Another tab or another kind changes which controls belong on the page, so the whole page
        // is laid out anew.
        if (e.controlId == kVlTabs || e.controlId == kVlKind)
            showPage();
        else if (e.controlId == kVlValues)
            updateButtons();
        else if (e.controlId == kVlGroupForm && isChecked(kVlSelectedGroups) == 1)
            fillGroups();
    } else if (e.kind == Ev::kClicked) {
        // Both radios of a pair lead to the same step, which reads their state anew instead of
        // relying on the one clicked.
        switch (e.controlId) {
        case kVlAllLibraryUsers:
        case kVlGroupUsers:
        case kVlAllUsers:
        case kVlSelectedUsers: applyUserRadios(); break;
        case kVlAllGroups:
        case kVlSelectedGroups:
            applyPickRadio(kVlSelectedGroups, kVlGroupPicks);
            // The groups are fetched when "selected" is first chosen, so a list that uses the
            // literal alone causes no query. A change of the form before that fetches nothing
            // either.
            if (isChecked(kVlSelectedGroups) == 1)
                fillGroups();
            break;
        case kVlAllAcls:
        case kVlSelectedAcls:
            applyPickRadio(kVlSelectedAcls, kVlAclPicks);
            if (isChecked(kVlSelectedAcls) == 1)
                fillNames(kVlAclPicks, kSubKindAcls, aclsFilled_);
            break;
        case kVlAllPrivileges:
        case kVlSelectedPrivileges:
            applyPickRadio(kVlSelectedPrivileges, kVlPrivilegePicks);
            if (isChecked(kVlSelectedPrivileges) == 1)
                fillNames(kVlPrivilegePicks, kSubKindPrivileges, privilegesFilled_);
            break;
        default: break;
        }
    }
    // The base class sees every event, including those handled above.
    plat::Dialog::onEvent(e);
}

// Enter where a value is being typed adds it, as the Add beside the field
// does, and the editor stays open: taken as OK it stored the list without
// the value typed and closed. With the field empty, Enter stores as OK does.
void ValueListDialog::onOK()
{
    const plat::Control* add = control(kVlAdd);
    // The visibility test matters because another kind's page hides the Add button; Enter must
    // then go on to the base class.
    if (focus() == kVlValue && add && add->isVisible() && add->isEnabled() && !itemText(kVlValue).empty()) {
        onCommand(kVlAdd);
        return;
    }
    EditorDialog::onOK();
}

void ValueListDialog::onCommand(UINT id)
{
    // Cases that break go on to updateButtons() at the end, since they may have changed the list
    // or its selection.
    switch (static_cast<int>(id)) {
    case kVlAdd: {
        // The field is emptied for the next value once this one is listed;
        // one refused stays there to be mended.
        const std::string value = itemText(kVlValue).substr(0, kVlValueMax);
        if (!value.empty() && addValue(value, true))
            setItemText(kVlValue, "");
        break;
    }
    case kVlRemove: removeValues(); break;
    case kVlUp: moveValue(-1); break;
    case kVlDown: moveValue(1); break;
    case kVlSort: {
        std::vector<std::string> v = values();
        // The comparison must be a strict one, as std::sort requires, so values that rank equal
        // give false both ways.
        std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
            return vyxutil_utlSortByNumberAndString(a.c_str(), b.c_str()) < 0;
        });
        setValues(v);
        break;
    }
    case kVlImport: importFile(); break;
    case kVlExport: exportFile(); break;
    case kVlPickGroup: pickGroup(); break;
    case kVlListUsers: listUsers(); break;
    case kVlAddUsers: {
        // Three outcomes: all users of the library become the literal, which replaces the list;
        // all users of a group become one entry such as "[Group]:Design" beside the others;
        // otherwise the picked rows are added one by one.
        const bool all = isChecked(kVlAllUsers) == 1;
        if (all && isChecked(kVlAllLibraryUsers) == 1) {
            setValues({kAllUsersLiteral});
        } else if (all) {
            const std::string group = trimmed(itemText(kVlGroupName));
            // Without a group's name nothing is added, since the prefix alone would name no group.
            if (!group.empty())
                addValue(kGroupPrefix + group, true);
        } else {
            addPicked(kVlUserPicks);
        }
        // Disabled only once the literal for the whole library is in. updateButtons() enables it
        // again when the list has been emptied.
        enableControl(kVlAddUsers, !(isChecked(kVlAllLibraryUsers) == 1 && all));
        break;
    }
    case kVlAddGroups:
        // As with the users, the literal replaces whatever is listed, while picked groups are
        // added to it.
        if (isChecked(kVlAllGroups) == 1)
            setValues({kAllGroupsLiteral});
        else
            addPicked(kVlGroupPicks);
        enableControl(kVlAddGroups, isChecked(kVlAllGroups) != 1);
        break;
    case kVlAddAcls:
        if (isChecked(kVlAllAcls) == 1)
            addAllLiteral(kAllAclsLiteral, kVlAddAcls);
        else
            addPicked(kVlAclPicks);
        break;
    case kVlAddPrivileges:
        if (isChecked(kVlAllPrivileges) == 1)
            addAllLiteral(kAllPrivilegesLiteral, kVlAddPrivileges);
        else
            addPicked(kVlPrivilegePicks);
        break;
    case kVlPickSearch: {
        DocId picked{};
        // The field keeps its text when the choice is cancelled; after a choice it shows the id
        // without the version.
        if (chooseLibraryDocument(".Vxl", kPickOneSavedSearch, picked)) {
            char text[256] = {};
            char version[64] = {};
            vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, version, sizeof version, &picked);
            setItemText(kVlSearchDoc, text);
        }
        break;
    }
    case kVlShowSearch: showDocument(itemText(kVlSearchDoc)); break;
    // Save, Close and whatever is unknown here go to the base class. Returning at once skips
    // updateButtons().
    default: EditorDialog::onCommand(id); return;
    }
    updateButtons();
}

bool ValueListDialog::save()
{
    // Nothing can have changed in view mode, so this counts as success without the record being
    // touched.
    if (mode_ == kModeView)
        return true;
    CvlListCfg& l = *list();
    if (!takeName(kVlName))
        return false;
    putField(l.achDescription, itemText(kVlDescription));
    const int kind = chosenKind();
    // Clears the kind and the extra-entry bit and keeps the others. With old flags 0x25, kind 3
    // and the box checked: 0x20 remains, then 3 and 0x10 make 0x33.
    DWORD flags = l.dwFlags & ~(kVlKindMask | kVlExtraEntryFlag);
    if (kind >= 0)
        flags |= static_cast<DWORD>(kind) & kVlKindMask;
    if (isChecked(kVlExtraEntry) == 1)
        flags |= kVlExtraEntryFlag;
    l.dwFlags = flags;
    if (kind == 3) {
        l.limit.lNumber = static_cast<LONG>(selectedData(kVlObjectType, vyxDmObjTypeClassCfg));
    } else if (kind == 4) {
        const plat::Control* p = control(kVlSearchProperty);
        // Item data is an index into properties_ and is checked against its size first. With no
        // property chosen, the stored name stays as it was.
        if (p->selection() >= 0 && p->itemData(p->selection()) < properties_.size())
            putField(l.limit.achText, properties_[p->itemData(p->selection())]);
        vyxdmobj_DocIdSetIdAndVersion(&l.docId, libType(), itemText(kVlSearchDoc).c_str(), nullptr);
    } else {
        if (kind == 1)
            l.limit.lNumber = static_cast<LONG>(selectedData(kVlUserForm, 0));
        if (kind == 2)
            l.limit.lNumber = static_cast<LONG>(selectedData(kVlGroupForm, 1));
        // The values are read before the record's list is touched, so a refusal for an empty list
        // leaves the old values in the record.
        const std::vector<std::string> v = values();
        if (v.empty())
            return false;   // a list of nothing is not stored
        replaceValues(l, v);
    }
    return store();
}

// ---- The family --------------------------------------------------------------------

int runValueListEditor(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner)
{
    return runRecordEditor<CvlListCfg, ValueListDialog>(lib, node, mode, owner, vyxDmObjTypeCvlListCfg);
}

int valueListCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    // The folder and a single link both count as links; everything else that comes here is taken
    // as value lists. The command code serves both families and differs in folder type and editor.
    const bool links = node->nodeType == kNodeListLinks || node->nodeType == kNodeListLink;
    return editorFamilyCommand(tree, node, command, links ? kNodeListLinks : kNodeValueLists,
                               links ? runListLinkEditor : runValueListEditor, false);
}

int valueListGroupDrop(CVyxCfgTreeCtrl* tree, CfgNode* group, CfgNode* target)
{
    // The lists first, then their links, whatever became of the lists.
    for (SHORT folderType : {kNodeValueLists, kNodeListLinks}) {
        // A stand-alone folder node on the stack, filled as the group's own folder of that type
        // would be. It lasts for one turn of the loop, so it is good only during the drop call.
        CfgNode folder = folderNode(group, folderType, folderType == kNodeValueLists ? 31191 : 31192,
                                    folderType == kNodeValueLists ? vyxDmObjTypeCvlListCfg : vyxDmObjTypeCvlLinkCfg);
        // The parent is linked before the drop, so that the rules can go from the folder up to the
        // group that was dragged.
        folder.parent = plat::Slot<CfgNode>::fromId(vyxcfgutil_cfgobjNodeHandle(group));
        dropByCommonRules(tree, &folder, target, folderType);
    }
    return 0;
}

} // namespace cfgtw
