// services/plugins/acx/acxpublish.cpp — the publish command: an item of a
// listed class, with its compound-document children, their files and their
// properties as asked, described in an action file in the output folder and
// handed to the customer's program.

#include "services/plugins/acx/acxcommands.h"
#include "services/plugins/acx/acxplugin.h"

#include "core/objects/session/docprofile.h"
#include "core/util/filedir.h"

#include <filesystem>

namespace acx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPublishControls = "AcxPublishActionCmd_Controls";
constexpr const char* kPublishClassSection = "AcxPublishActionCmd_ItemClass_";
constexpr std::size_t kPublishClassChars = 255;

} // namespace

LONG publishAction(Command& c)
{
    if (!c.requireControlFile())
        return -1;
    c.progress(2, kReadingPublishControls);
    const OutputControls controls = c.readOutputControls(kPublishControls, kPublishActionFileExtChars);
    const bool uniqueSubDir = c.flag(kPublishControls, "OutputCreateUniqueSubDir");
    const bool withChildren = c.flag(kPublishControls, "ItemIncludeChildComponents");
    const bool withProperties = c.flag(kPublishControls, "ItemIncludeProperties");
    const bool withFiles = c.flag(kPublishControls, "ItemIncludeFiles");

    c.progress(2, kReadingProfile);
    Record profile(c.libType(), vyxDmObjTypeDocProfile);
    if (const HRESULT hr = c.readProfile(profile, c.docId()); FAILED(hr)) {
        c.error(kProfileUnreadable, static_cast<int>(hr));
        return -1;
    }
    DocId& id = c.docId();
    std::string cls = trimmed(xmlplg::fieldText(id.achDisplay2));
    if (cls.empty()) {
        LibCfgProperties properties{};
        if (!c.readLibraryConfig(properties) || !properties.achClass[0]) {
            c.error(kNoClassProperty);
            return -1;
        }
        cls = c.classOrState(id.achDisplay2, sizeof id.achDisplay2, profile, properties.achClass);
    }
    if (cls.empty()) {
        c.progress(3, kNoClassValue);
        return 0;
    }
    c.progress(2, kProcessingClass, cls.c_str());
    const std::string section = c.classSection(kPublishClassSection, cls, kPublishClassChars);
    if (section.empty()) {
        c.progress(2, kClassNotDefined, cls.c_str());
        c.progress(3, kClassNotDefined, cls.c_str());
        return 0;
    }
    if (!c.flag(section, "Process"))
        return 0;

    std::string folder = controls.outputDir;
    if (uniqueSubDir) {
        char made[261] = {};
        if (FAILED(vyxutil_fileCreateUniqueTempDir(made, sizeof made, controls.outputDir.c_str())))
            return -1;
        folder = withSeparator(made);
    }
    Command::Children children(c.libType());
    if (withChildren) {
        c.progress(2, kQueryingChildren);
        c.readChildren(children, id);
    }
    if (withFiles) {
        c.progress(2, kIncludingFiles);
        if (c.copyFiles(children, id, folder) != S_OK)
            return -1;
    }
    const auto file = c.nameActionFile(folder, controls.extension);
    if (!file)
        return -1;
    c.writeControlData(file->path, static_cast<LONG>(children.items.size()) + 1);
    if (withProperties)
        c.progress(2, kIncludingProperties);
    // Without properties no profile is handed on, and the item data writer
    // refuses such a section: publishing then always fails here.
    const Record* itemProfile = withProperties ? &profile : nullptr;
    if (const HRESULT hr = c.writeItemData(file->path, itemProfile, &id, withFiles ? children.localPath : "", 1);
        FAILED(hr)) {
        c.error(kItemNotWritten, static_cast<int>(hr));
        std::error_code ec;
        fs::remove(file->path, ec);
        return -1;
    }
    c.progress(2, kProcessingChildren);
    for (std::size_t i = 0; i < children.items.size(); ++i) {
        Command::Child& child = children.items[i];
        DocId& childId = child.node->child;
        c.progress(3, kProcessingChildId, itemIdOf(childId).c_str(), versionOf(childId).c_str());
        if (childId.achDisplay2[0])
            c.progress(3, kProcessingChildClass, xmlplg::fieldText(childId.achDisplay2).c_str(),
                       xmlplg::fieldText(childId.achDisplay3).c_str());
        Record childProfile(c.libType(), vyxDmObjTypeDocProfile);
        if (withProperties)
            if (const HRESULT hr = c.readProfile(childProfile, childId); FAILED(hr))
                c.error(kProfileUnreadable, static_cast<int>(hr));
        if (const HRESULT hr = c.writeItemData(file->path, withProperties ? &childProfile : nullptr, &childId,
                                               withFiles ? child.localPath : "", static_cast<LONG>(i) + 2);
            FAILED(hr))
            c.error(kItemNotWritten, static_cast<int>(hr));
    }
    const DWORD ran = c.runOutputProgram(controls, file->path);
    // The action file names the request INI: it goes once the program has
    // run. The copied files stay for the program's output.
    std::error_code ec;
    fs::remove(file->path, ec);
    if (ran != 0)
        return -1;
    c.progress(2, kExecutionComplete);
    return 0;
}

} // namespace acx
