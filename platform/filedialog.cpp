// platform/filedialog.cpp — the common file dialogs on the window model.

#include "platform/filedialog.h"

#include "platform/file.h"
#include "platform/filedialog_internal.h"
#include "platform/find.h"
#include "platform/messagebox.h"

#include <algorithm>
#include <utility>

namespace plat {
namespace {

using detail::currentFolder;
using detail::isFolder;
using detail::joinPath;
using detail::normalPath;
using detail::trimmed;

// A free function of the request alone, because it runs before the Dialog base exists and so can
// use no member of FileDialog.
DialogTemplate fileDialogTemplate(const FileDialogRequest& request)
{
    // The old template takes both conditions. A request with neither flag still gets
    // kFileDialogTemplate.
    const bool oldStyle = !(request.flags & OFN_EXPLORER) && (request.flags & OFN_ENABLETEMPLATE);
    const DWORD files = (request.flags & OFN_ALLOWMULTISELECT) ? style::kMultiSelect : 0;
    // The Help button is part of the template for every request and is only hidden without
    // OFN_SHOWHELP, so control ids stay the same either way.
    const DWORD help = (request.flags & OFN_SHOWHELP) ? 0 : style::kHidden;
    std::string caption = request.title.empty() ? (request.save ? "Save As" : "Open") : request.title;
    return DialogTemplate(oldStyle ? kOldFileDialogTemplate : kFileDialogTemplate, std::move(caption),
                          {
                              {kFileDialogLookIn, ControlKind::kStatic, "Look in:"},
                              {kFileDialogFolder, ControlKind::kStatic},
                              {kFileDialogFolders, ControlKind::kListBox},
                              {kFileDialogFiles, ControlKind::kListBox, {}, files},
                              {kFileDialogNameLabel, ControlKind::kStatic, "File name:"},
                              {kFileDialogName, ControlKind::kEdit},
                              {kFileDialogTypeLabel, ControlKind::kStatic, "Files of type:"},
                              {kFileDialogTypes, ControlKind::kCombo},
                              {IDOK, ControlKind::kButton, request.save ? "Save" : "Open", style::kDefaultButton},
                              {IDCANCEL, ControlKind::kButton, "Cancel"},
                              {kFileDialogHelp, ControlKind::kButton, "Help", help},
                          });
}

// Folds only A-Z, byte by byte: "alpha" sorts before "Beta", although 'B' is the smaller byte.
// Names that differ only in case count as equal, so std::sort may leave them in either order.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
    });
}

// An empty list matches every name, but a list of only blanks and semicolons matches none, since
// blank pieces are skipped. "*.txt; *.doc" is tried as "*.txt", then as "*.doc".
bool matchesAny(std::string_view patterns, std::string_view name)
{
    if (patterns.empty())
        return true;
    std::size_t from = 0;
    // The last piece sets from to size + 1, which ends the loop. With "*.txt;" (6 characters) the
    // second round starts at 6, sees an empty piece and moves on to 7.
    while (from <= patterns.size()) {
        std::size_t end = patterns.find(';', from);
        if (end == std::string_view::npos)
            end = patterns.size();
        std::string_view one = patterns.substr(from, end - from);
        while (!one.empty() && one.front() == ' ')
            one.remove_prefix(1);
        while (!one.empty() && one.back() == ' ')
            one.remove_suffix(1);
        if (!one.empty() && wildcardMatch(one, name))
            return true;
        from = end + 1;
    }
    return false;
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Without a '/', rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

} // namespace

std::vector<FileFilter> fileFiltersFromList(const char* list, std::size_t size)
{
    std::vector<FileFilter> out;
    if (!list)
        return out;
    std::vector<std::string> parts;
    std::size_t at = 0;
    // An empty part ends the list, wherever it stands: a description followed by an empty pattern
    // is dropped together with all that comes after it. The size bound holds where the closing
    // zeros are absent.
    while (at < size && list[at] != '\0') {
        std::size_t end = at;
        while (end < size && list[end] != '\0')
            ++end;
        parts.emplace_back(list + at, end - at);
        at = end + 1;
    }
    // Written as i + 1 < size() because size() - 1 would wrap on an empty list. Of the parts
    // "Text", "*.txt", "All" the first two make a filter and "All" is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        out.push_back({parts[i], parts[i + 1]});
    return out;
}

std::vector<FileFilter> fileFiltersFromBarList(std::string_view list)
{
    std::string zeroSeparated(list);
    for (char& c : zeroSeparated)
        if (c == '|')
            c = '\0';
    // Closes the last part and adds the empty part that ends the list. Two bars in a row also
    // become an empty part, so "A||B|*.b" stops after "A" and gives no filter.
    zeroSeparated.append(2, '\0');
    return fileFiltersFromList(zeroSeparated.data(), zeroSeparated.size());
}

// The base is initialised first, so the template is built from request while it is still whole;
// only then is it moved into request_.
FileDialog::FileDialog(FileDialogRequest request)
    : Dialog(fileDialogTemplate(request)), request_(std::move(request))
{
}

// The path is checked before folder_ is assigned, which is what leaves the dialog unchanged on
// failure. pattern_ is not touched, so a pattern typed earlier goes on filtering in the new
// folder.
bool FileDialog::openFolder(std::string_view folder)
{
    const std::string path = normalPath(folder);
    if (path.empty() || !isFolder(path))
        return false;
    folder_ = path;
    fillLists();
    return true;
}

// Rebuilds both lists from folder_, pattern_ and the selected type, so these must be set before
// the call. A typed pattern wins over the type's; with neither, every file is listed.
void FileDialog::fillLists()
{
    setItemText(kFileDialogFolder, folder_);
    std::vector<FindData> entries;
    findFiles(folder_ == "/" ? std::string("/*") : folder_ + "/*", &entries);
    const int type = control(kFileDialogTypes) ? control(kFileDialogTypes)->selection() : -1;
    const std::string patterns = !pattern_.empty() ? pattern_
                                 : type >= 0 && static_cast<std::size_t>(type) < request_.filters.size()
                                     ? request_.filters[static_cast<std::size_t>(type)].patterns
                                     : std::string();
    std::vector<std::string> folders;
    std::vector<std::string> files;
    for (const FindData& e : entries) {
        if (e.name.empty() || e.name.front() == '.')
            continue;   // ".", ".." and hidden entries
        // Folders are sorted out before the patterns are tried, so with "*.txt" in force the user
        // can still walk into every visible sub-folder.
        if (e.attributes & kAttributeDirectory)
            folders.push_back(e.name);
        else if (matchesAny(patterns, e.name))
            files.push_back(e.name);
    }
    std::sort(folders.begin(), folders.end(), lessIgnoringCase);
    std::sort(files.begin(), files.end(), lessIgnoringCase);
    // Added after the sort to stay in front, and by hand because the test for a leading '.' has
    // dropped the folder's own "..".
    if (folder_ != "/")
        folders.insert(folders.begin(), "..");
    if (Control* c = control(kFileDialogFolders)) {
        c->clearItems();
        for (const std::string& f : folders)
            c->addItem(f);
    }
    if (Control* c = control(kFileDialogFiles)) {
        c->clearItems();
        for (const std::string& f : files)
            c->addItem(f);
    }
}

// The types are filled and one is selected before a folder is opened, because fillLists reads that
// selection; the other way round the first list would come out unfiltered.
bool FileDialog::onInitDialog()
{
    if (Control* types = control(kFileDialogTypes)) {
        for (const FileFilter& f : request_.filters)
            types->addItem(f.description);
        const int index = request_.filterIndex;
        const bool inRange = index >= 1 && static_cast<std::size_t>(index) <= request_.filters.size();
        // From 1-based to 0-based: with three filters, 2 selects item 1, while 0 or 4 falls back
        // to item 0. Without filters nothing is selected.
        types->setSelection(request_.filters.empty() ? -1 : inRange ? index - 1 : 0);
    }
    if (request_.folder.empty() || !openFolder(request_.folder))
        openFolder(currentFolder());
    setItemText(kFileDialogName, request_.fileName);
    setFocus(kFileDialogName);
    return false;
}

void FileDialog::onEvent(const ControlEvent& event)
{
    if (event.controlId == kFileDialogTypes && event.kind == ControlEvent::kSelectionChanged) {
        // fillLists prefers pattern_ to the type's patterns, so a pattern left here would keep the
        // new type from having any effect.
        pattern_.clear();
        fillLists();
    } else if (event.controlId == kFileDialogFiles && event.kind == ControlEvent::kSelectionChanged) {
        const Control* files = control(kFileDialogFiles);
        const std::vector<int> chosen = files->selectedItems();
        // A single name is written bare. When the last selection is taken away, neither branch
        // runs and the edit keeps its text.
        if (chosen.size() == 1) {
            setItemText(kFileDialogName, files->itemText(chosen.front()));
        } else if (chosen.size() > 1) {
            std::string text;
            // The quoted form is the one typedNames splits again: a.txt and b.txt give "a.txt"
            // "b.txt".
            for (int i : chosen)
                text += (text.empty() ? "\"" : " \"") + files->itemText(i) + "\"";
            setItemText(kFileDialogName, text);
        }
    } else if (event.controlId == kFileDialogFiles && event.kind == ControlEvent::kDoubleClicked) {
        // onOK reads the name edit, not the list, so this counts on the selection change having
        // put the clicked name there.
        onOK();
    } else if (event.controlId == kFileDialogFolders && event.kind == ControlEvent::kDoubleClicked) {
        const std::string name = control(kFileDialogFolders)->itemText(event.item);
        // ".." needs no case of its own: joinPath resolves it, so from /home/ann it opens /home.
        // An empty name would resolve to the folder already shown.
        if (!name.empty())
            openFolder(joinPath(folder_, name));
    } else {
        Dialog::onEvent(event);
    }
}

// The names of the edit: one, or with several files the quoted ones.
std::vector<std::string> FileDialog::typedNames() const
{
    const std::string text = trimmed(itemText(kFileDialogName));
    std::vector<std::string> names;
    // Quotes separate names only where several files are allowed; otherwise the text is one name,
    // quotes included. In the quoted form, text outside the quotes is ignored.
    if ((request_.flags & OFN_ALLOWMULTISELECT) && text.find('"') != std::string::npos) {
        std::size_t at = 0;
        while ((at = text.find('"', at)) != std::string::npos) {
            const std::size_t end = text.find('"', at + 1);
            // With quotes at 0 and 6, the 5 characters from 1 are the name. A last quote that is
            // never closed takes the rest of the text.
            std::string name = trimmed(text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
            if (!name.empty())
                names.push_back(std::move(name));
            if (end == std::string::npos)
                break;
            // Steps past the closing quote, which would otherwise be read as the opening one of
            // the next name.
            at = end + 1;
        }
    } else if (!text.empty()) {
        names.push_back(text);
    }
    return names;
}

// Always false, so that acceptable can show the message and refuse in one return.
bool FileDialog::warn(const std::string& text)
{
    messageBox(handle(), text, title(), MB_OK | MB_ICONWARNING);
    return false;
}

// Whether the path may be chosen; the user is told why not.
bool FileDialog::acceptable(const std::string& path, const std::string& name)
{
    // At least one character is kept, so the parent of "/a.txt" is "/" and not empty;
    // "/home/a.txt" gives "/home".
    const std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    const DWORD flags = request_.flags;
    if (request_.longestPath > 0 && path.size() > request_.longestPath)
        return warn(name + "\nThe path has " + std::to_string(path.size()) + " characters; a file chosen here may have at most " +
                    std::to_string(request_.longestPath) +
                    ".\nMove the file into a folder of a shorter path or give it a shorter name, and try again.");
    // OFN_FILEMUSTEXIST asks for the folder too, so a missing folder is reported as such before
    // the file is looked for.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !isFolder(parent))
        return warn(name + "\nPath does not exist.\nCheck the path and try again.");
    const DWORD attributes = fileAttributes(path);
    // A folder of that name does not count as an existing file.
    const bool exists = attributes != kInvalidAttributes && !(attributes & kAttributeDirectory);
    if ((flags & OFN_FILEMUSTEXIST) && !exists)
        return warn(name + "\nFile not found.\nCheck the file name and try again.");
    if (request_.save && exists && (flags & OFN_NOREADONLYRETURN) && (attributes & kAttributeReadOnly))
        return warn(name + "\nThis file is set to read-only.\nTry again with a different file name.");
    // Asked last, so the user is not questioned about a path that another check refuses. Any
    // answer but Yes keeps the dialog open.
    if (request_.save && exists && (flags & OFN_OVERWRITEPROMPT) &&
        messageBox(handle(), name + " already exists.\nDo you want to replace it?", title(),
                   MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    return true;
}

// Either moves to a folder, sets a pattern or ends the dialog with a choice. An empty edit does
// nothing.
void FileDialog::onOK()
{
    const std::vector<std::string> names = typedNames();
    if (names.empty())
        return;
    if (names.size() == 1) {
        const std::string path = joinPath(folder_, names.front());
        // Tested before the wildcards, so an existing folder with '*' in its name is opened and
        // not taken as a pattern.
        if (isFolder(path)) {
            openFolder(path);
            setItemText(kFileDialogName, "");
            return;
        }
        if (hasWildcard(names.front())) {
            // A pattern filters the list. Typed after a folder
            // ("reports/*.odt", "/home/ann/plan*") it is that folder's list
            // the pattern filters: the folder is opened, and a folder that
            // is not there is told, where the whole text taken as a pattern
            // matched nothing and the list went empty without a word.
            const std::string& typed = names.front();
            const std::string native = nativePath(typed);
            const std::size_t slash = native.rfind('/');
            if (slash != std::string::npos) {
                const std::string folder = joinPath(folder_, native.substr(0, slash + 1));
                if (!isFolder(folder)) {
                    warn(typed + "\nPath does not exist.\nCheck the path and try again.");
                    return;
                }
                // Set directly, not through openFolder, which would fill the lists with the old
                // pattern first; the one fillLists below serves folder and pattern together.
                folder_ = folder;
            }
            pattern_ = slash == std::string::npos ? typed : native.substr(slash + 1);
            setItemText(kFileDialogName, pattern_);
            fillLists();
            return;
        }
    }
    std::vector<std::string> paths;
    // All or nothing: the first name refused leaves the dialog open with result_ untouched.
    for (const std::string& name : names) {
        std::string path = joinPath(folder_, name);
        if (!acceptable(path, name))
            return;
        paths.push_back(std::move(path));
    }

    // One path needs its length and a terminator: /home/ann/a.txt takes 16. For a.txt and b.txt in
    // /home/ann it is 9 + 2 for the folder, its terminator and the final one, then 6 for each
    // name: 23.
    std::size_t needed = paths.front().size() + 1;
    if (paths.size() > 1) {
        needed = folder_.size() + 2;
        for (const std::string& p : paths)
            needed += nameOf(p).size() + 1;
    }
    const Control* types = control(kFileDialogTypes);
    result_ = {};
    result_.filterIndex = types && types->selection() >= 0 ? types->selection() + 1 : 0;
    // Ends as a cancel with no paths; only the error tells it from the user's own cancel, which
    // leaves 0.
    if (needed > request_.bufferSize) {
        result_.error = FNERR_BUFFERTOOSMALL;
        endDialog(IDCANCEL);
        return;
    }
    // Must come before the move below, which empties paths. For /home/ann/a.txt the offset is 10.
    result_.fileOffset = paths.front().rfind('/') + 1;
    result_.paths = std::move(paths);
    endDialog(IDOK);
}

void FileDialog::onCancel()
{
    result_ = {};
    endDialog(IDCANCEL);
}

// Nothing thrown while the dialog is built or run leaves here: it is reported as
// CDERR_DIALOGFAILURE, as is a doModal that fails.
bool showFileDialog(WindowHandle owner, const FileDialogRequest& request, FileDialogResult& result) noexcept
{
    try {
        FileDialog dialog(request);
        const int answer = dialog.doModal(owner);
        // Copied, since choice() refers into the dialog, which ends with this block.
        result = dialog.choice();
        if (answer == kDialogFailed) {
            result = {};
            result.error = CDERR_DIALOGFAILURE;
        }
        return answer == IDOK && !result.paths.empty();
    } catch (...) {
        result = {};
        result.error = CDERR_DIALOGFAILURE;
        return false;
    }
}

} // namespace plat
