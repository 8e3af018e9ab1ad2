// client/commands/recordscmd.h — records management: the manual declaration
// (72) and record view (73) pages of the records server opened in the
// browser, and what they share with the record declaration (65): the records
// class of a document, the records client loaded by name and the page
// addresses. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include "core/objects/records/cfgrecords.h"

#include <string>
#include <utility>
#include <vector>

QAN_EXPORT_C HRESULT vyxdeclareDORcmd_cmdManualDeclare(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd,
                                                       HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdeclareDORcmd_cmdViewRecord(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                                    ClientLib* lib);
QAN_EXPORT_C void vyxdeclareDORcmd_buildManualDeclareURL(const char* base, char* url, DWORD size,
                                                         const utlVyxList* items, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdeclareDORcmd_recordsGetViewURL(char* url, DWORD size, const DmObj* libraryCfg,
                                                        ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdeclareDORcmd_recordsGetManualURL(char* url, DWORD size, const DmObj* libraryCfg,
                                                          ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdeclareDORcmd_cmdDeclareAsRecords(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd,
                                                          HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdeclareDORcmd_recordsClassRead(DocId* docId, const DmObj* libraryCfg, DmObj* classCfg,
                                                       HWND parent, ClientLib* lib);

namespace clcmd {

inline constexpr std::size_t kRecordsUrlChars = 2048;
inline constexpr std::size_t kDocRecordsItemId = 505;   // DocId: the records item id, char[129]
inline constexpr std::size_t kLibRecordsFlags = 880;    // library configuration: bit 0 records management on

// The address of a records page: the base and the query keys in order, each
// value percent-encoded so that no value changes the address's structure;
// the first key after "?", or after "&" when the base holds a query already.
// At most 2048 characters.
std::string recordsPageUrl(const std::string& base, const std::vector<std::pair<std::string, std::string>>& keys);
// The declaration request of items: <Request><Record><Items><Item>id</Item>...,
// each id escaped as XML text.
std::string recordsItemsXml(const std::vector<std::string>& itemIds);
// The records token of the session's stored password; nothing when it cannot be made.
bool recordsToken(const ClientLib* lib, std::string& token);

bool recordsManagementOn(const DmObj* libraryCfg) noexcept;

// The nodes below a compound-document tree node, depth first: each child,
// then its own children.
void recordsTreeItems(CpDoc* node, std::vector<CpDoc*>& items);

// ---- The record declaration dialog ---------------------------------------------

inline constexpr UINT kDeclareDialog = 4700;
inline constexpr int kDeclareDocs = 4701;
inline constexpr int kDeclareLocationLabel = 4702;
inline constexpr int kDeclareLocations = 4703;
inline constexpr int kDeclareUseLocation = 4704;
inline constexpr int kDeclareDeclare = 4705;

inline constexpr LONG kRowNotSent = -99;
inline constexpr std::size_t kClassDeclareMode = 2948;
inline constexpr std::size_t kClassLocations = 2952;
inline constexpr std::size_t kLocationSize = 532;
inline constexpr int kMaxLocations = 10;

// A file-plan location of a records class.
struct FilePlanLocation {
    std::string name;
    std::string second;
    bool isDefault = false;
    std::vector<BYTE> entry;   // the 532 bytes sent with the declaration
};
std::vector<FilePlanLocation> filePlanLocations(const DmObj* classCfg);

// One document of the declaration.
struct DeclarationRow {
    DocId doc{};
    std::string className;
    LONG mode = 0;
    std::vector<FilePlanLocation> locations;
    int chosen = -1;
    LONG result = kRowNotSent;
};

// The rows of mode 1 still to send, grouped by their chosen location (name
// and second text, ignoring case), in row order: each group's rows.
std::vector<std::vector<std::size_t>> declarationGroups(const std::vector<DeclarationRow>& rows);

class RecordDeclarationDialog : public plat::Dialog {
public:
    RecordDeclarationDialog(std::vector<DeclarationRow> rows, DmCmd* cmd, ClientLib* lib);
    const std::vector<DeclarationRow>& rows() const noexcept { return rows_; }
    // The library calls of the last Declare: the rows of each call.
    std::vector<std::vector<std::size_t>> calls;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void drawRow(int row);
    void selectionChanged();
    void useLocation();
    void declare();
    HRESULT send(const std::vector<std::size_t>& rows, DWORD word0, const FilePlanLocation* location);

    std::vector<DeclarationRow> rows_;
    DmCmd* cmd_;
    ClientLib* lib_;
    std::string menu_;
};

} // namespace clcmd
