// viewer/dialogs/imagefixdlg.h — the image-fix file selection dialog: the
// document's files the image-fix server accepts (all selected) and those it
// does not (for information). OK hands the selected accepted files back.
#pragma once

#include "viewer/dialogs/documentfile.h"
#include "viewer/dialogs/imagefix.h"

#include "platform/window.h"

#include <functional>
#include <vector>

namespace viewer {

inline constexpr plat::UINT kImageFixDialog = 116;
inline constexpr int kImageFixAccepted = 1096, kImageFixRejected = 1097, kImageFixHelp = 1137;

class CImageFixFilesDlg : public plat::Dialog {
public:
    CImageFixFilesDlg(const std::vector<DocumentFile*>* files, std::vector<DocumentFile*>* chosen,
                      CImageFixServer* server, plat::ModuleHandle resources = {});

    // The help button: the viewer opens its help file's contents.
    std::function<void()> showHelp;

protected:
    bool onInitDialog() override;
    void onCommand(plat::UINT id) override;
    void onOK() override;

private:
    const std::vector<DocumentFile*>* files_;
    std::vector<DocumentFile*>* chosen_;
    CImageFixServer* server_;
};

} // namespace viewer
