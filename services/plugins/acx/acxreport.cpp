// services/plugins/acx/acxreport.cpp — the report-from-template command: a
// new item made from a report template, its compound-document children
// rebuilt as the control file says for each child class (the link dropped,
// kept, or the child replaced by a new copy), the new items described in an
// action file for the customer's program, and the property changes that
// program writes back into the file applied to those items.

#include "services/plugins/acx/acxcommands.h"
#include "services/plugins/acx/acxplugin.h"

#include "core/objects/session/docprofile.h"
#include "platform/profile.h"

#include <cstring>
#include <filesystem>
#include <set>

namespace acx {

namespace fs = std::filesystem;

namespace {

// The control file holds one section of settings for the command and one for each item class. The
// second name is only a prefix: it is handed to classSection together with the class of the
// template.
constexpr const char* kReportControls = "AcxReportFromTemplateActionCmd_Controls";
constexpr const char* kReportClassSection = "AcxReportFromTemplateActionCmd_ItemClass_";
// The scan of child entries stops at this count, so a 76th numbered entry is not read. The
// character limits below leave out the terminating null; readKey adds one byte for it.
constexpr std::size_t kMaxChildEntries = 75;
constexpr std::size_t kClassChars = 127;
constexpr std::size_t kUpdateIdChars = 255;
constexpr std::size_t kUpdateLabelChars = 255;
constexpr std::size_t kUpdateValueChars = 2047;

// The values are the numbers the control file gives in ChildClass_ProcessMode_<k>, so renumbering
// them would change what existing control files mean. Any other number is still stored in an
// entry; scanChild then ends at it and leaves the child as it is.
enum ChildMode : LONG { kDropLink = 1, kKeepLink = 2, kReplaceChild = 3 };

// Link operations and node settings of the link command.
constexpr LONG kLinkAdd = 1;
constexpr LONG kLinkRemove = 2;
constexpr LONG kNodeRemove = 4;
constexpr LONG kNodeAdd = 6;
// Applied to the copied link flags of a new child: the cleared bit goes first, then both set bits
// are added, and the rest stay. Flags of 0x21, for example, become 0x01 and then 0x19.
constexpr DWORD kNewLinkSet = 0x08 | 0x10;
constexpr DWORD kNewLinkCleared = 0x20;

struct ChildEntry {
    std::string className;
    LONG mode = 0;
};

// Entries are numbered from 1 and must have no gaps: the first number lacking a name or a mode
// ends the list, so with entries 1, 2 and 4 only two are read. The order is kept, because
// scanChild tries the entries in it.
std::vector<ChildEntry> readChildEntries(Command& c, const std::string& section)
{
    std::vector<ChildEntry> entries;
    for (int k = 1; entries.size() < kMaxChildEntries; ++k) {
        const std::string name = cutText(c.setting(section, "ChildClass_Name_" + std::to_string(k)), kClassChars);
        const std::string mode = c.setting(section, "ChildClass_ProcessMode_" + std::to_string(k));
        if (name.empty() || mode.empty())
            break;
        c.progress(2, kAddingChildClass, name.c_str());
        // A mode that does not start with a number comes out of strtol as 0 and matches none of
        // the modes.
        entries.push_back({name, static_cast<LONG>(std::strtol(mode.c_str(), nullptr, 10))});
    }
    return entries;
}

// Reads one value of at most chars characters; a key that is absent gives an empty string, which
// is how applyUpdates finds the end of its numbered lists.
std::string readKey(const std::string& file, const std::string& section, const std::string& key, std::size_t chars)
{
    std::string value(chars + 1, '\0');
    plat::profileGetString(section.c_str(), key.c_str(), "", value.data(), static_cast<DWORD>(value.size()),
                           file.c_str());
    // The buffer was sized for the longest value. Cutting it at the first null is needed for
    // empty() and for comparisons, which would otherwise count the padding.
    value.resize(std::strlen(value.c_str()));
    return value;
}

// What one report run keeps: the action file, the new report item, and the
// ids written into the file, the only ones the program may update.
struct Report {
    std::string actionFile;
    DocId item{};
    // Number of the last item section given out. It starts at 1 because the report item itself
    // takes ItemData_1; the first replaced child becomes ItemData_2.
    LONG counter = 1;
    std::set<std::string> written;
};

// Ids are compared by this key, both when an item is recorded and when an update names one, so an
// id the program returns in lower case still matches. Only the letters a to z are folded.
std::string idKey(const DocId& id)
{
    std::string key = itemIdOf(id);
    for (char& ch : key)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return key;
}

// One child by the entries for its class; the first entry that succeeds
// ends the scan.
void scanChild(Command& c, Report& report, CpDoc& node, Record& childProfile, const std::string& cls,
               const std::vector<ChildEntry>& entries)
{
    // A class may have several entries, and a later one serves as a fallback. With Detail in mode
    // 3 followed by Detail in mode 1, a copy that cannot be made or linked leads to the old link
    // being dropped instead.
    for (const ChildEntry& entry : entries) {
        c.progress(3, kChildTypeIdentified);
        if (!xmlplg::sameText(entry.className, cls))
            continue;
        if (entry.mode == kDropLink) {
            c.progress(3, kRemovingLink);
            node.lOperation = kNodeRemove;
            if (c.linkCommand(kLinkRemove, node, report.item) == S_OK)
                return;
            continue;
        }
        if (entry.mode == kKeepLink) {
            c.progress(3, kKeepingLink);
            return;
        }
        // A matching entry with an unknown mode ends the scan too, so later entries for the class
        // are not tried and the link stays.
        if (entry.mode != kReplaceChild)
            return;
        c.progress(3, kAddingInstance);
        // The version is cleared on a copy of the id. The node itself must keep the id it was read
        // with, since the same node is used below to remove the old link.
        DocId source = node.child;
        xmlplg::clearVersion(source);
        DocId made{};
        // Success with an empty id counts as a failure as well, because there would be nothing to
        // link.
        if (c.newItemFromLibrary(made, source, childProfile) != S_OK || vyxdmobj_DocIdIsEmpty(&made))
            continue;
        // The new child is linked before the old link goes, so that a failed
        // link never leaves the report without either child.
        c.progress(3, kAddingLink);
        auto added = std::make_unique<CpDoc>();
        std::memcpy(static_cast<void*>(added.get()), &node, sizeof node);
        // The byte copy also took over the node's child list. Zeroing it keeps the two nodes from
        // referring to the same list entries.
        std::memset(static_cast<void*>(&added->children), 0, sizeof added->children);
        added->parent = report.item;
        added->child = made;
        added->lOperation = kNodeAdd;
        added->dwFlags = (added->dwFlags & ~kNewLinkCleared) | kNewLinkSet;
        if (c.linkCommand(kLinkAdd, *added, report.item) != S_OK)
            continue;
        c.progress(3, kRemovingLink);
        node.lOperation = kNodeRemove;
        c.linkCommand(kLinkRemove, node, report.item);
        // Raised before the write, so that the new child gets a section number of its own and the
        // item count written below equals the last number used.
        ++report.counter;
        if (const HRESULT hr = c.writeItemData(report.actionFile, &childProfile, &made, {}, report.counter);
            FAILED(hr))
            c.error(kItemNotWritten, static_cast<int>(hr));
        report.written.insert(idKey(made));
        c.writeKey(report.actionFile, "ControlData", "ControlData_NumberOfItems", std::to_string(report.counter));
        return;
    }
}

// The property changes the program wrote into the action file.
HRESULT applyUpdates(Command& c, const Report& report)
{
    c.progress(2, kProcessingUpdates);
    HRESULT last = S_OK;
    // The number n only counts update sections; which item is changed is decided by the _Id value
    // in it. ItemData_1_Update may therefore name the second item. The first section without an id
    // ends the run, and later ones are not looked at.
    for (int n = 1;; ++n) {
        const std::string section = "ItemData_" + std::to_string(n) + "_Update";
        const std::string item = readKey(report.actionFile, section, section + "_Id", kUpdateIdChars);
        if (item.empty())
            return last;
        c.progress(2, kProcessingDocId, item.c_str());
        DocId id{};
        vyxdmobj_DocIdSetIdAndVersion(&id, c.libType(), item.c_str(), "");
        if (vyxdmobj_DocIdIsEmpty(&id))
            return last;
        // Only the items this run wrote into the file may be changed.
        if (!report.written.count(idKey(id))) {
            c.error(kUpdateNotAllowed, item.c_str());
            // A refused update does not stop the others: the code is kept in last and the loop
            // goes on. A later failed write replaces it, while an unreadable profile ends the loop
            // at once with its own code.
            last = E_ACCESSDENIED;
            continue;
        }
        c.progress(3, kReadingProfile);
        Record profile(c.libType(), vyxDmObjTypeDocProfile);
        if (const HRESULT hr = c.readProfile(profile, id); FAILED(hr)) {
            c.error(kProfileUnreadable, static_cast<int>(hr));
            return hr;
        }
        int set = 0;
        // An empty label ends the list of properties, but an empty value does not: it is passed on
        // like any other.
        for (int k = 1;; ++k) {
            const std::string label =
                readKey(report.actionFile, section, section + "_PropertyLabel_" + std::to_string(k), kUpdateLabelChars);
            if (label.empty())
                break;
            const std::string value =
                readKey(report.actionFile, section, section + "_PropertyValue_" + std::to_string(k), kUpdateValueChars);
            c.progress(3, kUpdatingProperty, label.c_str());
            c.progress(3, kUpdatingValue, value.c_str());
            vyxdmobj_DocProfileSetAttrValue(value.c_str(), label.c_str(), profile.get());
            ++set;
        }
        // A section that names an item but no property leads to no write of the profile.
        if (set > 0) {
            c.progress(3, kWritingProfile);
            if (const HRESULT hr = c.updateProfile(profile, id); FAILED(hr)) {
                c.error(kItemNotWritten, static_cast<int>(hr));
                last = hr;
            }
        }
    }
}

} // namespace

// Checks and settings come first, so a template whose class is absent from the control file, or
// not marked for processing, ends the command before any item is made. After that the order is
// fixed: new item, its children, action file, child changes, program, updates.
void reportFromTemplateAction(Command& c)
{
    if (!c.requireControlFile())
        return;
    c.progress(2, kReadingReportControls);
    const OutputControls controls = c.readOutputControls(kReportControls, kActionFileExtChars);
    c.progress(2, kReadingProfile);
    // This is a reference, so clearing the version changes the command's own document id, and the
    // profile read and the copy below both work with the id without a version.
    DocId& templateId = c.docId();
    xmlplg::clearVersion(templateId);
    Record profile(c.libType(), vyxDmObjTypeDocProfile);
    if (const HRESULT hr = c.readProfile(profile, templateId); FAILED(hr)) {
        c.error(kProfileUnreadable, static_cast<int>(hr));
        return;
    }
    LibCfgProperties properties{};
    // Without the name of the class property no class section can be chosen.
    if (!c.readLibraryConfig(properties) || !properties.achClass[0]) {
        c.error(kNoClassProperty);
        return;
    }
    const std::string cls =
        c.classOrState(templateId.achDisplay2, sizeof templateId.achDisplay2, profile, properties.achClass);
    if (cls.empty()) {
        c.progress(3, kNoClassValue);
        return;
    }
    c.progress(2, kProcessingClass, cls.c_str());
    const std::string section = c.classSection(kReportClassSection, cls, kClassChars);
    if (section.empty()) {
        c.progress(2, kClassNotDefined, cls.c_str());
        return;
    }
    if (!c.flag(section, "Process"))
        return;
    const std::vector<ChildEntry> entries = readChildEntries(c, section);

    Report report;
    if (c.newItemFromLibrary(report.item, templateId, profile) != S_OK)
        return;
    c.progress(2, kQueryingChildren);
    Command::Children children(c.libType());
    // The children are read from the new item and not from the template, so the links changed
    // below are those of the report.
    c.readChildren(children, report.item);

    const auto file = c.nameActionFile(controls.outputDir, controls.extension);
    if (!file)
        return;
    report.actionFile = file->path;
    // The action file goes whatever happens from here on.
    struct Remover {
        std::string path;
        ~Remover()
        {
            // The error code overload keeps a failed removal from throwing out of the destructor.
            std::error_code ec;
            fs::remove(path, ec);
        }
    } remover{file->path};
    // The count starts at 1 for the report alone; scanChild rewrites it after each new child.
    c.writeControlData(file->path, 1);
    if (const HRESULT hr = c.writeItemData(file->path, &profile, &report.item, {}, 1); FAILED(hr))
        c.error(kItemNotWritten, static_cast<int>(hr));
    report.written.insert(idKey(report.item));

    // A child whose profile cannot be read, or that has no class value, is passed over with its
    // link untouched, and the remaining children are still handled.
    for (Command::Child& child : children.items) {
        CpDoc& node = *child.node;
        c.progress(3, kProcessingChildId, itemIdOf(node.child).c_str(), versionOf(node.child).c_str());
        // Only this copy loses its version; node.child keeps it for the link commands.
        DocId versionless = node.child;
        xmlplg::clearVersion(versionless);
        Record childProfile(c.libType(), vyxDmObjTypeDocProfile);
        if (const HRESULT hr = c.readProfile(childProfile, versionless); FAILED(hr)) {
            c.error(kProfileUnreadable, static_cast<int>(hr));
            continue;
        }
        const std::string childClass =
            c.classOrState(node.child.achDisplay2, sizeof node.child.achDisplay2, childProfile, properties.achClass);
        if (childClass.empty()) {
            c.progress(3, kNoClassValue);
            continue;
        }
        c.progress(3, kProcessingChildType, childClass.c_str());
        scanChild(c, report, node, childProfile, childClass, entries);
    }

    // With no program set, the new item and its child changes are the whole result, and the action
    // file is removed on return.
    if (controls.application.empty())
        return;
    c.progress(2, kExecutingApplication, controls.application.c_str());
    // A program that could not run, or ran past its limit and was ended,
    // has written no answer to apply.
    if (c.runOutputProgram(controls, file->path) != 0)
        return;
    c.progress(2, kExecutionComplete);
    // The updates are read while remover is still in scope; after the return the file is gone.
    applyUpdates(c, report);
}

} // namespace acx
