// viewer/print/printdlgs.h — the print options dialog (the n-up options of
// the whole program) and the file selection dialog (the files whose
// thumbnails are to be rebuilt). Texts and icons come from the resource
// library the dialogs are given.
#pragma once

#include "viewer/print/printsetup.h"

#include "platform/imagelist.h"
#include "platform/module.h"
#include "platform/window.h"

#include <functional>
#include <string>
#include <vector>

namespace viewer {

inline constexpr plat::UINT kPrintOptionsDialog = 115;
inline constexpr int kPrintOptionsPrinterSetup = 1083;
inline constexpr int kPrintOptionsAnnotations = 1084;
inline constexpr int kPrintOptionsFrames = 1085;
inline constexpr int kPrintOptionsOnePage = 1086;
inline constexpr int kPrintOptionsSeveralPages = 1087;
inline constexpr int kPrintOptionsRows = 1088;
inline constexpr int kPrintOptionsColumns = 1089;
inline constexpr int kPrintOptionsColumnsLabel = 1091;
inline constexpr int kPrintOptionsRowsLabel = 1092;
inline constexpr int kPrintOptionsAcrossFirst = 1093;
inline constexpr int kPrintOptionsPageNumbers = 1094;
inline constexpr int kPrintOptionsOrderPicture = 1095;
inline constexpr int kDialogHelp = 1137;
inline constexpr plat::UINT kIconAcrossFirst = 137;
inline constexpr plat::UINT kIconDownFirst = 138;

inline constexpr plat::UINT kFileSelectDialog = 117;
inline constexpr int kFileSelectList = 1077;

// The dialog's strings in the resource library.
inline constexpr plat::UINT kStringRowsColumnsRange = 3150;
inline constexpr plat::UINT kStringTooManyCells = 3151;

class CPrintOptionsDialog : public plat::Dialog {
public:
    // Starts as one page per sheet with one row and one column; the caller
    // copies the current options in with setOptions.
    explicit CPrintOptionsDialog(plat::ModuleHandle resources = {});
    ~CPrintOptionsDialog() override;

    void setOptions(const PrintOptions& options);
    // The seven values; read after OK.
    PrintOptions options() const;

    // The printer set-up button; nothing happens without it.
    std::function<void(plat::WindowHandle owner)> printerSetup;
    // The help button: the program's help contents.
    std::function<void()> help;

    bool onePagePerSheet = true;
    bool sheetFrames = false;
    int columns = 1;
    bool printAnnotations = false;
    int rows = 1;
    bool pageNumbers = false;
    bool acrossFirst = false;

protected:
    bool onInitDialog() override;
    void onCommand(plat::UINT id) override;
    void onOK() override;

private:
    void enableLayout(bool on);
    void showOrderPicture();
    // A message of the resource library (or its own text) over the dialog.
    void tell(plat::UINT id, const char* fallback);

    plat::ImageListHandle pictures_{};
};

// One file a document offers: its display name, whether its comment file
// is read-only (such a file is not offered), and the caller's object.
struct FileChoice {
    std::string name;
    bool readOnlyComment = false;
    void* file = nullptr;
};

class CFileSelectDialog : public plat::Dialog {
public:
    CFileSelectDialog(std::vector<FileChoice> files, plat::ModuleHandle resources = {});

    // After OK: the chosen files' objects in list order.
    std::vector<void*> chosen;

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    std::vector<FileChoice> files_;
    std::vector<std::size_t> listed_;   // row -> file
};

// The print options command: the dialog over owner filled with the
// options; OK stores its seven values back, anything else changes nothing.
// True when the options were stored.
bool runPrintOptions(PrintOptions& options, plat::WindowHandle owner, plat::ModuleHandle resources,
                     CPrinterSetup* setup = nullptr, std::function<void()> help = {});

} // namespace viewer
