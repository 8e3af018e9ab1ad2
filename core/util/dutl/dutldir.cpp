// core/util/dutl/dutldir.cpp — the directory chooser: the old-style save
// dialog with its file name hidden, so that OK always takes the folder shown.

#include "core/util/dutl/dutl.h"
#include "core/util/dutl/dutlinternal.h"

#include "core/util/safestring.h"

#include <string>

using namespace qandutl;

namespace {

// The name the hidden file-name field holds, so that OK is always accepted.
constexpr const char* kDummyName = "Junk";

class DirectoryChooser : public plat::FileDialog {
public:
    DirectoryChooser(plat::FileDialogRequest request, std::string title)
        : FileDialog(std::move(request)), title_(std::move(title))
    {
    }

protected:
    bool onInitDialog() override
    {
        FileDialog::onInitDialog();
        setItemText(plat::kFileDialogName, kDummyName);
        for (int id : {plat::kFileDialogNameLabel, plat::kFileDialogName, plat::kFileDialogFiles,
                       plat::kFileDialogTypeLabel, plat::kFileDialogTypes})
            showControl(id, false);
        if (!title_.empty())
            setTitle(title_);
        centerOn(owner());
        bringToTop();
        setFocus(plat::kFileDialogFolders);
        return false;
    }

private:
    std::string title_;
};

HRESULT pickDirectory(char* path, const char* title, HWND owner)
{
    if (!path)
        return E_FAIL;
    plat::FileDialogRequest request;
    request.save = true;
    request.flags = plat::OFN_OVERWRITEPROMPT | plat::OFN_HIDEREADONLY | plat::OFN_SHOWHELP | plat::OFN_ENABLETEMPLATE;
    request.folder = cutText(path, kPathMax);
    request.bufferSize = kPathBufferSize;
    DirectoryChooser chooser(std::move(request), cutText(title, kTitleMax));
    const int answer = chooser.doModal(owner ? owner : plat::activeWindow());
    const plat::FileDialogResult& result = chooser.choice();
    // The folder is the chosen path up to its name, with the separator.
    const std::string folder =
        answer == plat::IDOK && !result.paths.empty() ? result.paths.front().substr(0, result.fileOffset) : std::string();
    if (folder.empty() || folder.size() > kPathMax) {
        path[0] = '\0';
        return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(path, kPathBufferSize, folder.c_str());
    return S_OK;
}

} // namespace

HRESULT vyxdutl_pickDirectory(char* path, const char* title, HWND owner)
{
    try {
        return pickDirectory(path, title, owner);
    } catch (...) {
        if (path)
            path[0] = '\0';
        return E_FAIL;
    }
}
