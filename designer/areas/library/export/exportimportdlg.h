// designer/areas/library/export/exportimportdlg.h — the export dialog with
// its object picker, and the import dialog: the list of items with each
// item's status, Start/Stop over the worker, the status bar.
#pragma once

#include "designer/areas/library/export/libutlthread.h"

#include "platform/window.h"

#include <memory>
#include <string>
#include <vector>

struct ClientLib;

namespace cfglb {

inline constexpr UINT kExportDialog = 25135;
inline constexpr UINT kImportDialog = 25100;
inline constexpr UINT kObjectPicker = 25170;

enum ExportImportControl : int {
    kEiFileLabel = 25300,
    kEiFile = 25301,
    kEiBrowse = 25302,
    kEiSubItems = 25303,   // export: Include SubItems; import: all items
    kEiDirect = 25304,     // import: direct import
    kEiTabs = 25305,
    kEiList = 25306,
    kEiAdd = 25307,
    kEiRemove = 25308,
    kEiSaveList = 25309,
    kEiLoadList = 25310,
    kEiStart = 25311,
    kEiClose = 25312,
    kEiStatus = 25313,
    kPickKind = 25320,
    kPickList = 25321,
    kPickAll = 25322,
};

// The export dialog over a run; Start runs the export.
class ExportDialog : public plat::Dialog {
public:
    explicit ExportDialog(ClientLib* lib);
    ExportRun& run() { return run_; }
    void start();
    void addItems(LONG kind, const std::vector<std::string>& names);
    void removeSelected();
    // The list as a parameter file ("ObjectList"), and back (replacing it).
    bool saveList(const std::string& file) const;
    bool loadList(const std::string& file);
    void refreshRows();

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCancel() override;

private:
    void enableButtons();
    void rebuildList();

    ExportRun run_;
    bool running_ = false;
};

// The object picker: a kind and names of that kind in the library.
class ObjectPicker : public plat::Dialog {
public:
    explicit ObjectPicker(ClientLib* lib);
    LONG kind = 0;
    std::vector<std::string> chosen;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void fillNames();
    ClientLib* lib_;
    std::vector<LONG> kinds_;
};

// The import dialog over a run; Start reads, analyses or imports.
class ImportDialog : public plat::Dialog {
public:
    explicit ImportDialog(ClientLib* lib);
    ImportRun& run() { return run_; }
    void start();
    void refreshRows();
    void setInputFile(const std::string& file);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCancel() override;

private:
    void enableButtons();
    void rebuildList();

    ImportRun run_;
    bool running_ = false;
};

} // namespace cfglb
