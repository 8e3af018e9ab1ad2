// designer/areas/process/editorbase.cpp — the editor dialogs' shared half.

#include "designer/areas/process/editorbase.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/asciitext.h"
#include "platform/messagebox.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

namespace cfgpc {

// Gives the process area's editors their common course, from opening a record to storing it, along
// with the plug-in lists and the check for nested sets. An editor opens in three steps: openCommon
// reads the record unless the mode is New, the derived class loads its controls, and finishOpen
// shows the page and gives the library session back. save goes the other way, moving name,
// description and pages into the record before the library stores it. Library, record and control
// ids are shared by all these steps through the dialog's members.
std::string textOr(UINT id, const char* fallback)
{
    const std::string text = areaString(id, 64);
    return text.empty() ? fallback : text;
}

SYSTEMTIME localNow()
{
    // The clock value is turned into UTC first and then into local time, as the second conversion
    // starts from a UTC SYSTEMTIME.
    SYSTEMTIME utc{}, local{};
    vyxutil_timeGetSystemTimeFromTime(&utc, static_cast<LONG>(std::time(nullptr)));
    vyxutil_timeGetLocalSystemTimeFromSystemTime(&local, &utc);
    return local;
}

std::vector<std::string> configurationNames(ClientLib* lib, LONG kind, const std::string& adminArea)
{
    return cfgarea::configurationNames(lib, kind, adminArea, kNameListLimit);
}

// The buffer starts zeroed and has the largest size, so as() can view it as the record of
// whichever kind was asked for. It is not resized afterwards, so pointers from obj() stay valid as
// long as the object lives.
RecordBuffer::RecordBuffer(LONG libType, LONG kind) : bytes_(kDmObjLargestSize)
{
    vyxdmobj_ObjectInitialize(obj(), libType, kind, nullptr);
    obj()->hdr.objType = kind;
}

// Frees what the record holds before the bytes go. This is why copying is deleted: two copies
// would free the same contents.
RecordBuffer::~RecordBuffer() { vyxdmobj_ObjectFree(obj()); }

bool readConfiguration(ClientLib* lib, LONG kind, const std::string& name, RecordBuffer* record)
{
    // The record is set up anew for this library and kind, so one buffer can serve for several
    // reads. Kind and name must be in the header before the retrieve, which gets no other key.
    vyxdmobj_ObjectInitialize(record->obj(), lib->session.hdr.libType, kind, nullptr);
    record->obj()->hdr.objType = kind;
    putField(record->obj()->hdr.achName, name);
    return SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(record->obj(), lib, {}, 0));
}

std::vector<std::string> callbackPluginNames(ClientLib* lib, const std::string& adminArea)
{
    return cfgarea::callbackPluginNames(lib, adminArea, true, kNameListLimit);
}

// The spec is kept by reference, and library and record as plain pointers, so all three must
// outlive the dialog.
EditorDialog::EditorDialog(const plat::DialogTemplate& tpl, const EditorSpec& spec, ClientLib* lib, DmObj* record,
                           LONG mode, std::string oldName)
    : plat::Dialog(tpl, areaResources()), spec_(spec), lib_(lib), record_(record), mode_(mode),
      oldName_(std::move(oldName))
{
}

bool EditorDialog::openCommon()
{
    // Only a library without a session is activated, and activated_ remembers that this dialog did
    // it. A session that was already open is therefore never released here.
    activated_ = !lib_->pIVyxDmsLibrary.get() && SUCCEEDED(vyxlibmg_libraryObjectActivate(lib_, 1, {}));
    // Four consecutive texts are expected: with a titleBase of 500, New takes 500, Copy 501,
    // Modify 502 and View 503.
    const std::string title = areaString(spec_.titleBase + static_cast<UINT>(
        mode_ == kModeNew ? 0 : mode_ == kModeCopy ? 1 : mode_ == kModeModify ? 2 : 3));
    if (!title.empty())
        setTitle(title);
    // Modify stores under the existing name, so the name cannot be edited; a copy needs a new one.
    enableControl(spec_.nameEdit, mode_ != kModeModify);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(spec_.nameEdit)->handle(), lib_->session.hdr.libType);
    control(spec_.descriptionEdit)->setTextLimit(kDescriptionLimit);
    // New keeps the record as the caller prepared it. Copy reads the old object as its starting
    // point.
    if (mode_ != kModeNew) {
        putField(record_->hdr.achName, oldName_);
        // finishOpen is not meant to run after a failed read, so the session is released here.
        // Clearing activated_ prevents a second release.
        if (FAILED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()))) {
            if (activated_)
                vyxlibmg_libraryObjectRelease(lib_);
            activated_ = false;
            endDialog(plat::IDCANCEL);
            return false;
        }
    }
    return true;
}

void EditorDialog::finishOpen()
{
    // The page is shown first and disabled second, so that controls a page enables while being
    // shown end up disabled in View. onEvent keeps the same order.
    showPage();
    disableForView();
    if (activated_)
        vyxlibmg_libraryObjectRelease(lib_);
    activated_ = false;
}

namespace {

// Descriptions keep their line breaks as CR LF; the edit shows them as LF.
std::string withCrLf(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR is added only where the LF has none: "a", LF, "b" gains one, while text that
        // already has CR LF stays as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::string withoutCr(std::string_view text)
{
    std::string out;
    // Drops a CR only directly before an LF; a lone CR is kept.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace

void EditorDialog::loadNameAndDescription()
{
    setItemText(spec_.nameEdit, fieldText(record_->hdr.achName));
    // descriptionOffset counts bytes from the start of the record. The size 257 is the 256
    // characters of kDescriptionLimit and the terminator.
    setItemText(spec_.descriptionEdit,
                withoutCr(fieldText(reinterpret_cast<const char*>(record_) + spec_.descriptionOffset, 257)));
}

void EditorDialog::disableForView()
{
    if (mode_ != kModeView)
        return;
    // Ids in the range without a control are skipped. The tabs stay enabled so that all pages can
    // still be looked at.
    for (int id = spec_.viewFirst; id <= spec_.viewLast; ++id)
        if (control(id) && id != spec_.tabs)
            enableControl(id, false);
    enableControl(spec_.applyId, false);
}

void EditorDialog::showRange(int first, int last, bool on) { cfgarea::showRange(*this, first, last, on); }

int EditorDialog::selectedTab() const
{
    const plat::Control* c = control(spec_.tabs);
    return c ? c->selection() : -1;
}

std::string EditorDialog::selectedText(int combo) const { return cfgarea::selectedText(*this, combo); }

int EditorDialog::selectByText(int combo, std::string_view text)
{
    return cfgarea::selectByText(*this, combo, text);
}

int EditorDialog::selectByPrefix(int combo, std::string_view prefix)
{
    plat::Control* c = control(combo);
    if (!c)
        return -1;
    for (int i = 0; i < c->itemCount(); ++i) {
        const std::string item = c->itemText(i);
        // The first item that begins with the prefix wins, ignoring case, so the order of the list
        // matters. An empty prefix takes the first item.
        if (item.size() >= prefix.size() && equalNoCase(std::string_view(item).substr(0, prefix.size()), prefix)) {
            c->setSelection(i);
            return i;
        }
    }
    // Without a match the old selection is cleared, so the combo does not go on showing an
    // unrelated choice.
    c->setSelection(-1);
    return -1;
}

int EditorDialog::selectByData(int combo, DWORD data) { return cfgarea::selectByData(*this, combo, data); }

DWORD EditorDialog::selectedData(int combo, DWORD otherwise) const
{
    return cfgarea::selectedData(*this, combo, otherwise);
}

void EditorDialog::fillCombo(int combo, const std::vector<std::string>& names)
{
    plat::Control* c = control(combo);
    if (!c)
        return;
    c->clearItems();
    for (const std::string& n : names)
        c->addItem(n);
}

void EditorDialog::showReplication(int sourceEdit, int timeEdit)
{
    // Valid only for record kinds that have a DmObjCfgBlock at byte 424.
    const auto* block = reinterpret_cast<const DmObjCfgBlock*>(reinterpret_cast<const BYTE*>(record_) + 424);
    setItemText(sourceEdit, fieldText(block->achReplicatedFrom));
    char text[128] = {};
    // A time of 0 leaves the text empty instead of showing a date.
    if (block->lReplicatedTime)
        vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 1, block->lReplicatedTime);
    setItemText(timeEdit, text);
}

void EditorDialog::refuse(UINT textId)
{
    plat::messageBox(handle(), areaString(textId), title(), plat::MB_ICONERROR | plat::MB_OK);
}

void EditorDialog::onCommand(UINT id)
{
    // Apply leaves the dialog open whether or not the store succeeds. Close ends with IDCANCEL
    // even after a successful Apply, so callers should ask stored() rather than rely on the
    // dialog's result.
    if (static_cast<int>(id) == spec_.applyId)
        save();
    else if (static_cast<int>(id) == spec_.closeId)
        endDialog(plat::IDCANCEL);
    else
        plat::Dialog::onCommand(id);
}

void EditorDialog::onOK()
{
    // The mode is tested first because save returns false in View, which would keep the dialog
    // open.
    if (mode_ == kModeView || save())
        endDialog(plat::IDOK);
}

void EditorDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged && e.controlId == spec_.tabs) {
        showPage();
        disableForView();
    }
    plat::Dialog::onEvent(e);
}

bool EditorDialog::save()
{
    if (mode_ == kModeView)
        return false;
    const std::string name = trimmed(itemText(spec_.nameEdit));
    if (name.empty())
        return false;
    // The record changes before the pages are read, so a refusing page leaves it altered but not
    // stored. The next save writes these fields again.
    putField(record_->hdr.achName, name);
    putField(reinterpret_cast<char*>(record_) + spec_.descriptionOffset, 257,
             withCrLf(itemText(spec_.descriptionEdit).substr(0, kDescriptionLimit)));
    if (!readPages())
        return false;
    // The old name goes along only for Copy, where source and target differ.
    if (FAILED(vyxcfgutil_cfgobjAddToLibraryCmd(record_, mode_ == kModeCopy ? oldName_.c_str() : nullptr, mode_,
                                                lib_, handle())))
        return false;
    stored_ = true;
    return true;
}

void fillPluginLists(plat::Window& dialog, const PluginLists& lists, const std::vector<std::string>& plugins)
{
    const std::string none = areaString(lists.noneTextId, 64);
    for (const int* group : {lists.before, lists.after})
        for (int i = 0; i < 3; ++i) {
            plat::Control* c = dialog.control(group[i]);
            if (!c)
                continue;
            c->clearItems();
            // The no-plug-in entry must be item 0: loadPluginLists searches from item 1, and
            // savePluginLists takes 0 as nothing chosen.
            c->addItem(none);
            for (const std::string& p : plugins)
                c->addItem(p);
            c->setSelection(0);
        }
}

void loadPluginLists(plat::Window& dialog, const PluginLists& lists, const char (*before)[65], const char (*after)[65])
{
    // The lists must have been filled before, as stored names are looked up among their items.
    // Both arrays need three slots.
    for (auto [group, slots] : {std::pair{lists.before, before}, std::pair{lists.after, after}})
        for (int i = 0; i < 3; ++i) {
            const std::string stored = fieldText(slots[i], 65);
            plat::Control* c = dialog.control(group[i]);
            if (stored.empty() || !c)
                continue;
            // An item matches when it begins with the stored name, ignoring case; the first such
            // item is selected.
            for (int item = 1; item < c->itemCount(); ++item)
                if (c->itemText(item).size() >= stored.size() &&
                    equalNoCase(c->itemText(item).substr(0, stored.size()), stored)) {
                    c->setSelection(item);
                    break;
                }
        }
}

void savePluginLists(const plat::Window& dialog, const PluginLists& lists, char (*before)[65], char (*after)[65])
{
    const std::string none = areaString(lists.noneTextId, 64);
    for (auto [group, slots] : {std::pair{lists.before, before}, std::pair{lists.after, after}}) {
        // All slots are cleared first, so those left over after packing are empty.
        for (int i = 0; i < 3; ++i)
            std::memset(slots[i], 0, 65);
        int next = 0;
        for (int i = 0; i < 3; ++i) {
            const plat::Control* c = dialog.control(group[i]);
            const int at = c ? c->selection() : -1;
            if (at <= 0)
                continue;   // nothing chosen, or the no-plug-in entry
            const std::string text = c->itemText(at);
            // next advances only when a name is written: the choices none, B, C are stored as B,
            // C, empty.
            if (!text.empty() && text != none)
                putField(slots[next++], 65, text);
        }
    }
}

bool wouldNestInItself(ClientLib* lib, const std::string& edited, const std::string& added, SetReader readEntries)
{
    // Sets still to be followed. With A edited and B added, where B holds C and C holds A, the
    // list goes from B to C to A, and the answer is true.
    std::vector<std::string> pending{added};
    std::set<std::string> seen;
    while (!pending.empty()) {
        std::string set = pending.back();
        pending.pop_back();
        if (equalNoCase(set, edited))
            return true;
        std::string folded = set;
        // Names are folded to lower case so that seen treats them as equalNoCase does. Each set is
        // then read only once, which ends the search even when other sets form a loop.
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (!seen.insert(folded).second)
            continue;   // met already: a loop among other sets, not through this one
        std::vector<std::string> nested;
        // A set that cannot be read adds nothing, and the search goes on with the rest.
        if (readEntries(lib, set, &nested))
            pending.insert(pending.end(), nested.begin(), nested.end());
    }
    return false;
}

void listMissingProperty(plat::Control* list, const std::string& property)
{
    constexpr UINT kMissingSuffix = 41000;
    // Inserting at 0 moves the other rows down by one. The row's data is the marker, so reading
    // the selected data tells it from a real property.
    list->insertItem(0, property + " " + areaString(kMissingSuffix, 64), kMissingProperty);
    list->setSelection(0);
}

} // namespace cfgpc
