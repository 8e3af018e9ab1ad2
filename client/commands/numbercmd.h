// client/commands/numbercmd.h — document numbering (command 55): the number
// dialog that reserves new numbered documents of a class, and the list of
// the returned documents with its copy and export. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include <string>
#include <string_view>
#include <vector>

QAN_EXPORT_C HRESULT vyxdocnumcmd_cmdDocNumber(DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdocnumcmd_showDialog(DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdocnumcmd_runNumbering(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);

namespace clcmd {

inline constexpr UINT kDocNumberDialog = 4100;
inline constexpr int kDocNumberClass = 4102;
inline constexpr int kDocNumberRun = 4111;
inline constexpr int kDocNumberCfgName = 4113;
inline constexpr int kDocNumberCount = 4116;
inline constexpr int kDocNumberSpin = 4117;
inline constexpr int kDocNumberBased = 4119;
inline constexpr int kDocNumberSourceLabel = 4120;
inline constexpr int kDocNumberSource = 4121;
inline constexpr int kDocNumberChoose = 4122;
inline constexpr int kDocNumberKeepNames = 4123;
inline constexpr int kDocNumberFolders = 4124;
inline constexpr int kDocNumberCheckout = 4125;

inline constexpr UINT kNumberListDialog = 4150;
inline constexpr int kNumberList = 4151;
inline constexpr int kNumberListCopy = 4153;
inline constexpr int kNumberListToFile = 4154;
inline constexpr int kNumberListPathLabel = 4155;
inline constexpr int kNumberListPath = 4156;
inline constexpr int kNumberListBrowse = 4157;
inline constexpr int kNumberListSeparatorLabel = 4158;
inline constexpr int kNumberListSeparator = 4159;
inline constexpr int kNumberListExport = 4160;

// Command record fields of command 55.
inline constexpr std::size_t kNumOptions = 3828;
inline constexpr std::size_t kNumSource = 3832;            // DocId, 640 bytes
inline constexpr std::size_t kNumCount = 4472;
inline constexpr std::size_t kNumSourceText = 4476;        // char[261]
inline constexpr std::size_t kNumCfgName = 4737;           // char[65]
inline constexpr std::size_t kNumClass = 4802;             // char[65]
inline constexpr std::size_t kNumAttribute = 4867;         // char[65]

// The document-number configuration (kind 60).
inline constexpr std::size_t kNumCfgFlags = 956;
inline constexpr std::size_t kNumCfgMaximum = 960;
inline constexpr std::size_t kNumCfgSource = 964;          // DocId, 640 bytes

// The number list as delimited text: one line per name, the 1-based row
// number and the name, separated; a field holding the separator, a double
// quote or a line break is put in double quotes with its quotes doubled, so
// that no name changes the lines or fields of the list.
std::string numberListText(const std::vector<std::string>& names, std::string_view separator);
// A file name without extension gets ".csv" for the comma, else ".rep".
std::string numberListPath(const std::string& path, std::string_view separator);
// A document's file name without its extension.
std::string nameWithoutExtension(const DocId& id);

class DocNumberDialog : public plat::Dialog {
public:
    DocNumberDialog(DmCmd* cmd, ClientLib* lib);
    ~DocNumberDialog() override;
    // The chosen class's number configuration (kind 60).
    DmObj* numberCfg() const noexcept { return cfg_.get(); }
    // What the run of the numbering left, for the caller.
    HRESULT lastResult = S_OK;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void classChosen();
    void basedClicked();
    void showSource();
    void chooseSource();
    void run();
    DWORD flags() const noexcept;

    DmCmd* cmd_;
    ClientLib* lib_;
    ObjectRecord cfg_;
    std::string className_;
    std::string attribute_;
    DocId source_{};
};

class NumberListDialog : public plat::Dialog {
public:
    NumberListDialog(const utlVyxList* docIds, ClientLib* lib);

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    void exportRows();
    std::vector<std::string> names_;
    ClientLib* lib_;
};

} // namespace clcmd
