// platform/folderbrowser.cpp — the folder browser on the window model.

#include "platform/folderbrowser.h"

#include "platform/environment.h"
#include "platform/filedialog_internal.h"
#include "platform/find.h"
#include "platform/messagebox.h"

#include <algorithm>
#include <utility>

namespace plat {
namespace {

using detail::isFolder;
using detail::joinPath;
using detail::normalPath;
using detail::trimmed;

DialogTemplate folderBrowserTemplate(const FolderBrowserRequest& request)
{
    const DWORD edit = (request.flags & BIF_EDITBOX) ? 0 : style::kHidden;
    return DialogTemplate(kFolderBrowserTemplate, "Browse for Folder",
                          {
                              {kFolderBrowserText, ControlKind::kStatic, request.title},
                              {kFolderBrowserTree, ControlKind::kTree},
                              {kFolderBrowserEditLabel, ControlKind::kStatic, "Folder:", edit},
                              {kFolderBrowserEdit, ControlKind::kEdit, {}, edit},
                              {IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                              {IDCANCEL, ControlKind::kButton, "Cancel"},
                          });
}

std::string displayNameOf(const std::string& path)
{
    return path == "/" ? path : path.substr(path.rfind('/') + 1);
}

} // namespace

FolderBrowser::FolderBrowser(FolderBrowserRequest request)
    : Dialog(folderBrowserTemplate(request)), request_(std::move(request))
{
}

TreeItem FolderBrowser::addFolder(TreeItem parent, const std::string& path, const std::string& name)
{
    Control* tree = control(kFolderBrowserTree);
    const TreeItem item = tree->insertTreeItem(parent, kTreeLast, name, static_cast<DWORD>(paths_.size()));
    if (item) {
        paths_.push_back(path);
        loaded_.push_back(false);
        tree->setTreeItemHasChildren(item, true);
    }
    return item;
}

void FolderBrowser::loadChildren(TreeItem item)
{
    Control* tree = control(kFolderBrowserTree);
    const DWORD index = tree->treeItemData(item);
    if (index >= loaded_.size() || loaded_[index])
        return;
    loaded_[index] = true;
    const std::string folder = paths_[index];
    std::vector<FindData> entries;
    findFiles(folder == "/" ? std::string("/*") : folder + "/*", &entries);
    std::vector<std::string> names;
    for (const FindData& e : entries)
        if ((e.attributes & kAttributeDirectory) && !e.name.empty() && e.name.front() != '.')
            names.push_back(e.name);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        addFolder(item, joinPath(folder, name), name);
    tree->setTreeItemHasChildren(item, !names.empty());
}

std::string FolderBrowser::selectedFolder() const
{
    const Control* tree = control(kFolderBrowserTree);
    const TreeItem item = tree ? tree->treeSelection() : 0;
    if (!item)
        return {};
    const DWORD index = tree->treeItemData(item);
    return index < paths_.size() ? paths_[index] : std::string();
}

bool FolderBrowser::selectFolder(std::string_view path)
{
    Control* tree = control(kFolderBrowserTree);
    const std::string target = normalPath(path);
    if (!tree || target.empty() || target.front() != '/' || !isFolder(target))
        return false;
    TreeItem item = tree->treeRoot();
    std::size_t at = 1;
    while (item && at < target.size()) {
        loadChildren(item);
        tree->expandTreeItem(item, true);
        const std::size_t end = std::min(target.find('/', at), target.size());
        const std::string name = target.substr(at, end - at);
        TreeItem next = 0;
        for (TreeItem child : tree->treeChildren(item))
            if (tree->treeItemText(child) == name)
                next = child;
        if (!next)
            next = addFolder(item, target.substr(0, end), name);   // a hidden folder on the way
        item = next;
        at = end + 1;
    }
    return item && tree->selectTreeItem(item);
}

bool FolderBrowser::onInitDialog()
{
    paths_.clear();
    loaded_.clear();
    addFolder(0, "/", "/");
    // Without a folder of the caller's (or with one since removed) the user's
    // own folder is selected: OK then never means the root by accident.
    if (request_.selection.empty() || !selectFolder(request_.selection))
        selectFolder(environmentVariable("HOME").value_or(""));
    return true;
}

void FolderBrowser::onEvent(const ControlEvent& event)
{
    if (event.controlId == kFolderBrowserTree && event.kind == ControlEvent::kExpanding && event.on) {
        loadChildren(event.treeItem);
    } else if (event.controlId == kFolderBrowserTree && event.kind == ControlEvent::kSelectionChanged) {
        const std::string folder = selectedFolder();
        if (!folder.empty())
            setItemText(kFolderBrowserEdit, displayNameOf(folder));
    } else {
        Dialog::onEvent(event);
    }
}

void FolderBrowser::onOK()
{
    std::string chosen = selectedFolder();
    if (request_.flags & BIF_EDITBOX) {
        const std::string typed = trimmed(itemText(kFolderBrowserEdit));
        if (!typed.empty() && (chosen.empty() || typed != displayNameOf(chosen))) {
            const std::string typedPath = joinPath(chosen.empty() ? std::string("/") : chosen, typed);
            if (isFolder(typedPath)) {
                chosen = typedPath;
            } else {
                messageBox(handle(), "The folder \"" + typed + "\" cannot be found.", title(), MB_OK | MB_ICONWARNING);
                return;
            }
        }
    }
    result_ = {};
    if (!chosen.empty()) {
        result_.path = chosen;
        result_.displayName = displayNameOf(chosen);
    }
    endDialog(IDOK);
}

bool browseForFolder(WindowHandle owner, const FolderBrowserRequest& request, FolderBrowserResult& result) noexcept
{
    try {
        FolderBrowser browser(request);
        const bool chosen = browser.doModal(owner) == IDOK && !browser.choice().path.empty();
        result = chosen ? browser.choice() : FolderBrowserResult{};
        return chosen;
    } catch (...) {
        result = {};
        return false;
    }
}

} // namespace plat
