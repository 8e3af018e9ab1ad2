// services/plugins/xmlstore/xmlstoreitems.cpp — the store stage's per-item
// operations: a mapped value read from an element, the recognition of an
// item that exists already, its creation, its update and its link to the
// parent item.
//
// A content file is named relative to the folder of the XML file (or by a
// full path inside it, as the export writes them): a name that leads out of
// that folder is refused and stores no file.

#include "services/plugins/xmlstore/xmlstore.h"
#include "services/plugins/xmlstore/contentpath.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/slot.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace xmlstr {

namespace {

constexpr UINT kCheckingUnique = 15770;
constexpr UINT kStoringVersion = 15772;
constexpr UINT kCreating = 15773;
constexpr UINT kLinking = 15774;
constexpr UINT kUpdating = 15775;
constexpr UINT kFoundInRun = 15776;
constexpr UINT kFoundExisting = 15777;
constexpr UINT kSettingAttribute = 15787;
constexpr UINT kContentOutside = 15788;

constexpr LONG kUniquenessCmd = 232;
constexpr LONG kStoreCmd = 68;
// Of the uniqueness command's results, recognise reads S_OK as no such item and this one as at
// least one; the count field then tells whether exactly one matched.
constexpr HRESULT kItemsExist = plat::hresult(0x80045102);
// Argument area of the uniqueness command.
constexpr std::size_t kUniqueCount = 3832;
constexpr std::size_t kUniqueClass = 3840;
// Argument area of the store command.
constexpr std::size_t kStoreOptions = 3828;
// The two commands lay out their argument areas differently: 3832 is the match count for the
// uniqueness command and the mode for the store command, so an offset holds only with its own
// cmdId.
constexpr std::size_t kStoreMode = 3832;
// The three text fields start 65 bytes apart (3836, 3901, 3966), so a copy of more than 65 bytes
// into one of the first two would run into the next.
constexpr std::size_t kStoreTemplate = 3836;
constexpr std::size_t kStoreNumbering = 3901;
constexpr std::size_t kStoreNumberProperty = 3966;
// The library's store modes: a new item, the element as the existing
// item's new version, or an update of the existing item's data.
constexpr LONG kStoreCreate = 1;
constexpr LONG kStoreNewVersion = 2;
constexpr LONG kStoreUpdateData = 3;
constexpr DWORD kClassNumbering = 1u << 10;
constexpr DWORD kTransferThresholdK = 25;
constexpr std::size_t kUniqueCount6 = 6;

// The offset counts bytes from the start of the record, and T has to be the type the command keeps
// there; the compiler can check neither.
template <class T>
T& at(Record& cmd, std::size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(cmd.get()) + offset);
}

char* textAt(Record& cmd, std::size_t offset)
{
    return reinterpret_cast<char*>(cmd.get()) + offset;
}

// The mapping rows of a map row's profile update configurations that serve
// the XML plug-ins; false when one named cannot be read.
bool rowsOf(const MapRow& row, CachedConfigs& configs, std::vector<MappingRow>& rows, HRESULT* hr)
{
    // The order matters: rows of the first configuration come before those of the second, and the
    // callers apply them in turn, so for the same property a later plain row replaces an earlier
    // one and an appending row adds to it.
    for (const std::string& name : {row.firstUpdate, row.secondUpdate}) {
        if (name.empty())
            continue;
        const Record* update = configs.find(vyxDmObjTypeProfUpdateCfg, name, hr);
        if (!update)
            return false;
        if (!usableForXml(*update))
            continue;
        for (const MappingRow& m : mappingRows(*update))
            rows.push_back(m);
    }
    return true;
}

// Only the first field of the value spec is looked at. A row without one counts as a plain row,
// which storeRow then accepts without setting anything.
Marker markerOfRow(const MappingRow& row)
{
    const std::vector<Field> fields = fieldsOf(row.valueSpec);
    return fields.empty() ? Marker::kNone : markerOf(fields.front().name);
}

// Unnamed properties stay in the list as empty names, so each name keeps its position for runKey.
std::vector<std::string> uniqueNames(const Record& cls)
{
    std::vector<std::string> names;
    for (const ClassKeyProperty& k : cls.as<ClassCfg>().aKeyProperties)
        names.push_back(fieldText(k.achName));
    return names;
}

// Changes A to Z only and leaves all other bytes alone, so the result does not depend on the
// locale.
std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A decimal number: leading blanks and a sign allowed, 0 without digits.
LONG decimal(const std::string& text)
{
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    long long value = 0;
    // Capping after each digit keeps the sum from overflowing: "99999999999" gives 2147483647, and
    // with a minus sign -2147483647. Reading stops at the first other character, so "12abc" gives
    // 12.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 0x7FFFFFFF);
    return static_cast<LONG>(negative ? -value : value);
}

} // namespace

// Fills in each field of the spec from the element's text or its attributes. A single field
// without a value fails the whole spec, so no partly filled text is returned; an attribute that is
// present but empty is still a value.
std::optional<std::string> Store::mappedValue(const plat::XmlNode& element, const std::string& nameText) const
{
    const std::string textName = resourceText(kElementTextName);
    bool failed = false;
    std::string value = expandFields(nameText, [&](const std::string& field) -> std::optional<std::string> {
        std::optional<std::string> v;
        if (!textName.empty() && sameText(field, textName)) {
            v = element.directText();
        } else {
            v = element.attribute(field, true);
            // An attribute of type entity holds only the entity's name, so the document is asked
            // for the system id behind it. This needs document_, which run sets before either
            // pass.
            if (v && element.attributeDataType(field, true) == "entity")
                v = document_->entitySystemId(*v);
        }
        if (!v)
            failed = true;
        return v;
    });
    if (failed)
        return std::nullopt;
    return value;
}

// Sets one property of the profile from a row. A spec without a field is nothing to do and
// succeeds; one with several fields names no single property and is refused.
bool Store::storeRow(Record& profile, const MappingRow& row, const std::string& read) const
{
    const std::vector<Field> fields = fieldsOf(row.valueSpec);
    if (fields.empty())
        return true;
    if (fields.size() > 1)
        return false;
    const std::string& name = fields.front().name;
    std::string value = read;
    // Mode 1 appends to what the profile holds by now: "A" there and "B" read give "AB". For an
    // update that is the existing item's value, as its profile is fetched first. Mode 3 ignores
    // the value read and empties the property.
    if (row.valueMode == 1)
        value = profileValue(profile, name).value_or(std::string()) + read;
    else if (row.valueMode == 3)
        value.clear();
    status_.report(kSettingAttribute, {value, name});
    return vyxdmobj_DocProfileSetAttrValue(value.c_str(), name.c_str(), profile.get()) == S_OK;
}

// The content file a value names: inside the folder of the XML file and
// whole in the command's file field, or nothing.
std::string Store::contentPath(const std::string& value) const
{
    // No value, or no input folder, is simply no content file and goes unreported; the status
    // below is for a value that was given and refused.
    if (value.empty() || inputFolder_.empty())
        return {};
    const std::string path = contentFileInFolder(value, inputFolder_, kPathChars);
    if (path.empty())
        status_.report(kContentOutside, {value});
    return path;
}

std::string Store::runKey(const std::vector<std::string>& names, const Record& profile)
{
    // Each value ends in a byte no value holds, and a property the class
    // leaves unnamed counts as matching every item, as it did in a compare
    // of value after value.
    std::string key;
    // The closing byte keeps neighbouring values apart: "ab","c" and "a","bc" would otherwise give
    // the same key. With a first property holding "x" and a second unnamed, the key is x, NUL,
    // NUL.
    for (std::size_t i = 0; i < names.size() && i < kUniqueCount6; ++i) {
        if (!names[i].empty())
            key += profileValue(profile, names[i]).value_or(std::string());
        key += '\0';
    }
    return key;
}

// The class name is lowered and the key built from uniqueNames just as recognise does for its
// lookup; change one side alone and items of this run are no longer found.
void Store::remember(const std::string& className, const Record& profile, const Record& classCfg, const DocId& id)
{
    // The first item of those values is the one found again.
    run_[lowerCase(className)].emplace(runKey(uniqueNames(classCfg), profile), id);
}

const Record* Store::config(LONG kind, const std::string& name, HRESULT* hr)
{
    return configs_.find(kind, name, hr);
}

void Store::blankProfile(Record& profile)
{
    // The blank is asked for once and then copied for each item. If its record cannot be made,
    // later calls do not try again and leave the given profile as it is.
    if (!blank_) {
        blank_ = std::make_unique<Record>(libType_, vyxDmObjTypeDocProfile);
        if (*blank_)
            vyxcache_clientCreateBlankDocProfile(blank_->get(), 0, lib_);
    }
    if (!profile || !*blank_)
        return;
    // The copy replaces the whole record, so values set earlier are gone: callers take the blank
    // first and set or fetch values after it.
    vyxdmobj_ObjectFree(profile.get());
    vyxdmobj_ObjectCopy(profile.get(), blank_->get());
}

bool Store::readClientCfg()
{
    // Set before anything can fail, so store asks for the client configuration once per call and
    // not again for each item. After a failure transfer_ stays false and commands go out without
    // the compression fields.
    clientRead_ = true;
    char user[65] = {}, group[65] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib_->session);
    utlVyxList list{};
    vyxcache_clientReadUserGroupClientCfgList(&list, lib_->session.hdr.achName, lib_->session.achClientCacheServer,
                                              lib_->session.achSOAPServerURL, user, group);
    std::string first;
    // The first configuration listed for the user and group decides. Its name is copied out here
    // because the list is freed before the name is used.
    if (list.dwNumInList > 0)
        first = fieldText(static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&list, 0, sizeof(PartialObject)))
                              ->hdr.achName);
    vyxdmobj_PartialObjectListFree(&list);
    if (first.empty())
        return false;
    Record client(libType_, vyxDmObjTypeClientCfg);
    if (readCached(client, lib_, vyxDmObjTypeClientCfg, first) != S_OK)
        return false;
    transfer_ = (client.as<ClientCfg>().dwFlags2 & 0x1) != 0;
    return true;
}

// Builds the profile the element would have, then looks for its unique values first among this
// run's items and then in the library. There are three answers: new, existing with an id, or
// existing without one when several items match, which store counts as a failure.
Recognised Store::recognise(const plat::XmlNode& element, const MapRow& row)
{
    Recognised out;
    // No lookup at all, not even among this run's items: two equal elements of such a row become
    // two items.
    if (row.existingItems == kAlwaysNew)
        return out;
    Record profile(libType_, vyxDmObjTypeDocProfile);
    const std::string classAttr = fieldText(libraryCfg_.as<LibCfg>().properties.achClass);
    const Record* found = config(vyxDmObjTypeClassCfg, row.className, &out.hr);
    if (!found)
        return out;
    const Record& cls = *found;
    blankProfile(profile);
    vyxdmobj_DocProfileSetAttrValue(row.className.c_str(), classAttr.c_str(), profile.get());
    const Record* tpl = nullptr;
    if (!row.templateName.empty() && !(tpl = config(vyxDmObjTypeDocTemplateCfg, row.templateName, &out.hr)))
        return out;
    std::vector<MappingRow> rows;
    if (!rowsOf(row, configs_, rows, &out.hr))
        return out;
    // Template values go in before the mapped rows, so a value from the element replaces the
    // template's. In a pair the first text is the property and the second its value, the reverse
    // of the call's argument order.
    if (tpl)
        for (const DocTemplatePair& pair : tpl->as<DocTemplateCfg>().pairs)
            if (pair.achFirst[0])
                vyxdmobj_DocProfileSetAttrValue(fieldText(pair.achSecond).c_str(), fieldText(pair.achFirst).c_str(),
                                                profile.get());
    for (const MappingRow& m : rows) {
        // Only plain rows shape the comparison. Rows with another value mode and those for content
        // file, primary mark or sequence have no say in whether an item exists.
        if (m.valueMode != 0 || !m.forImport() || markerOfRow(m) != Marker::kNone)
            continue;
        storeRow(profile, m, mappedValue(element, m.nameSpec).value_or(std::string()));
    }
    // Set a second time because a template pair or a mapped row may have written to the class
    // property, and the check must run for the row's own class.
    vyxdmobj_DocProfileSetAttrValue(row.className.c_str(), classAttr.c_str(), profile.get());

    // Items this call made or found already.
    const auto& known = run_[lowerCase(row.className)];
    // Pass one does not remember new items, so two equal new elements are both marked new there.
    // In pass two the first is created and remembered; the second is found here, and store updates
    // it instead of making a duplicate.
    if (const auto inRun = known.find(runKey(uniqueNames(cls), profile)); inRun != known.end()) {
        status_.report(kFoundInRun, {row.className});
        out.isNew = false;
        out.hasId = true;
        out.id = inRun->second;
        return out;
    }

    status_.report(kCheckingUnique, {row.className});
    Record cmd(libType_, vyxDmObjTypeDmCmd);
    cmd.as<DmCmd>().cmdId = kUniquenessCmd;
    vyxutil_utlSafeStrcpy(textAt(cmd, kUniqueClass), kNameSize, row.className.c_str());
    // The command only borrows the profile, which its Record still owns. The release after the
    // call must stay, or both records would hold the same object when they are destroyed.
    cmd.as<DmCmd>().pProfile = plat::Slot<DmObj>::adopt(profile.get());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &cmd.as<DmCmd>(), nullptr, 0, status_.context(), lib_);
    cmd.as<DmCmd>().pProfile.release();
    if (hr == S_OK)
        return out;
    if (hr != kItemsExist) {
        out.hr = E_FAIL;
        return out;
    }
    out.isNew = false;
    // With two or more matches hasId stays false, since no single item can be chosen.
    if (at<LONG>(cmd, kUniqueCount) == 1) {
        std::memcpy(&out.id, textAt(cmd, kDmCmdDocId), sizeof(DocId));
        out.hasId = true;
        status_.report(kFoundExisting, {element.name(), docIdText(out.id, ':')});
        // Later elements with the same values are then answered from the run without another
        // command.
        remember(row.className, profile, cls, out.id);
    }
    return out;
}

// The store command for an element's mapped rows: the content file it names,
// the transfer's compression, the item's primary mark and sequence in its
// parent (into `out`; an item without them is not primary and first) and,
// given a profile, the other rows' values in it.
void Store::fillCommand(const plat::XmlNode& element, const std::vector<MappingRow>& rows, Record& cmd,
                        Record* profile, Stored& out) const
{
    const std::string primaryValues[] = {resourceText(kPrimaryValueText), resourceText(kPrimaryValueText2),
                                         resourceText(kPrimaryValueText3)};
    cmd.as<DmCmd>().cmdId = kStoreCmd;
    // transfer_ means something only after readClientCfg, which store calls before its first
    // create or update.
    if (transfer_) {
        at<DWORD>(cmd, kDmCmdAutoCompress) = 1;
        at<DWORD>(cmd, kDmCmdCompressK) = kTransferThresholdK;
    }
    for (const MappingRow& m : rows) {
        if (!m.forImport())
            continue;
        const std::string value = mappedValue(element, m.nameSpec).value_or(std::string());
        switch (markerOfRow(m)) {
        case Marker::kResource:
            // The size leaves room for the closing NUL. contentPath returns at most kPathChars
            // characters, so nothing is cut here; a refused name leaves the field empty.
            vyxutil_utlSafeStrcpy(textAt(cmd, kDmCmdLocalFile), kPathChars + 1, contentPath(value).c_str());
            break;
        case Marker::kPrimary:
            out.primary = false;
            // A text that could not be read is empty and must be skipped, or an element without a
            // value would match it and become primary.
            for (const std::string& p : primaryValues)
                out.primary = out.primary || (!p.empty() && sameText(value, p));
            break;
        // "3" gives 3 and a missing value gives 0; without a sequence row the default of 1 from
        // Stored stands.
        case Marker::kSequence: out.sequence = decimal(value); break;
        case Marker::kNone:
            // update passes no profile for an item it leaves alone; the primary mark and sequence
            // are still read, because the link to the parent needs them.
            if (profile)
                storeRow(*profile, m, value);
            break;
        }
    }
}

Stored Store::create(const plat::XmlNode& element, const MapRow& row)
{
    Stored out;
    Record profile(libType_, vyxDmObjTypeDocProfile);
    Record cmd(libType_, vyxDmObjTypeDmCmd);
    const Record* cls = config(vyxDmObjTypeClassCfg, row.className);
    // Returns before the command leave hr at its initial E_FAIL, so store counts the item as
    // failed and skips its children.
    if (!cls || !profile || !cmd)
        return out;
    const std::string classAttr = fieldText(libraryCfg_.as<LibCfg>().properties.achClass);
    blankProfile(profile);
    vyxdmobj_DocProfileSetAttrValue(row.className.c_str(), classAttr.c_str(), profile.get());
    std::vector<MappingRow> rows;
    HRESULT readHr = S_OK;
    if (!rowsOf(row, configs_, rows, &readHr))
        return out;
    DmCmd& command = cmd.as<DmCmd>();
    fillCommand(element, rows, cmd, &profile, out);
    if (!row.templateName.empty()) {
        vyxutil_utlSafeStrcpy(textAt(cmd, kStoreTemplate), kNameSize, row.templateName.c_str());
        if (const Record* tpl = config(vyxDmObjTypeDocTemplateCfg, row.templateName))
            vyxdmobj_DocProfileSetFromDocTemplate(profile.get(), tpl->get(), 2);
    }
    status_.report(kCreating, {row.className, element.name()});
    const ClassCfg& c = cls->as<ClassCfg>();
    // Option 1 is set when the class has bit 10 (1024) in its mode; the two numbering texts are
    // copied either way.
    at<DWORD>(cmd, kStoreOptions) = (c.dwMode & kClassNumbering) ? 1u : 0u;
    at<LONG>(cmd, kStoreMode) = kStoreCreate;
    vyxutil_utlSafeStrcpy(textAt(cmd, kStoreNumbering), kNameSize, fieldText(c.achText2692).c_str());
    vyxutil_utlSafeStrcpy(textAt(cmd, kStoreNumberProperty), kNameSize, fieldText(c.achText2757).c_str());
    command.pProfile = plat::Slot<DmObj>::adopt(profile.get());
    out.hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &command, nullptr, 1, status_.context(), lib_);
    // Released before the result is looked at, so the failing path too leaves the profile with one
    // owner.
    command.pProfile.release();
    if (out.hr != S_OK)
        return out;
    std::memcpy(&out.id, textAt(cmd, kDmCmdDocId), sizeof(DocId));
    // Only a stored item is remembered: after a failed create, an equal element later in the
    // document is tried as new again.
    remember(row.className, profile, *cls, out.id);
    return out;
}

Stored Store::update(const plat::XmlNode& element, const MapRow& row, const DocId& id, bool runCommand)
{
    Stored out;
    out.id = id;
    Record profile(libType_, vyxDmObjTypeDocProfile);
    Record cmd(libType_, vyxDmObjTypeDmCmd);
    // The class configuration is not used further here, but an update is refused when it cannot be
    // read.
    if (!config(vyxDmObjTypeClassCfg, row.className) || !profile || !cmd)
        return out;
    std::vector<MappingRow> rows;
    HRESULT readHr = S_OK;
    if (!rowsOf(row, configs_, rows, &readHr))
        return out;
    blankProfile(profile);
    // Done even for an item to be left alone: one that cannot be read fails here, so nothing is
    // linked to it. For an update the fetched values are the base the mapped rows change.
    if (fetchProfile(profile, lib_, id, status_.context()) != S_OK)
        return out;
    DmCmd& command = cmd.as<DmCmd>();
    fillCommand(element, rows, cmd, runCommand ? &profile : nullptr, out);
    if (!runCommand) {
        out.hr = S_OK;   // an existing item left as it is
        return out;
    }
    // The same field is input and output: it names the existing item to the command and is read
    // back after success.
    std::memcpy(textAt(cmd, kDmCmdDocId), &id, sizeof id);
    // kLeaveExisting does not get this far, as store passes runCommand false for it. Anything but
    // kNewVersion updates the existing item's data.
    const bool newVersion = row.existingItems == kNewVersion;
    status_.report(newVersion ? kStoringVersion : kUpdating);
    at<LONG>(cmd, kStoreMode) = newVersion ? kStoreNewVersion : kStoreUpdateData;
    at<DWORD>(cmd, kStoreOptions) = 0;
    command.pProfile = plat::Slot<DmObj>::adopt(profile.get());
    out.hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &command, nullptr, 1, status_.context(), lib_);
    command.pProfile.release();
    // The id is taken from the command because store links this one to the parent and hangs the
    // children on it; after a failure it stays the id passed in.
    if (out.hr == S_OK)
        std::memcpy(&out.id, textAt(cmd, kDmCmdDocId), sizeof(DocId));
    return out;
}

// A failed link does not undo the item: store counts the failure and still goes on to the item's
// children.
HRESULT Store::link(const DocId& child, const DocId& parent, bool primary, LONG sequence)
{
    if (vyxdmobj_DocIdIsEmpty(const_cast<DocId*>(&child)))
        return E_FAIL;
    status_.report(kLinking);
    // linkChild takes the parent before the child, the other way round from this method.
    return linkChild(lib_, parent, child, sequence, primary, 1, status_.context());
}

} // namespace xmlstr
