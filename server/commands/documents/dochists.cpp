// server/commands/documents/dochists.cpp — the document's lifecycle history
// (kind 56): exists, delete, add an event and submit a vote. Each builds the
// history object of the document and one configuration command and hands
// them to the library; what the history does with an event or a vote (the
// tally, the state a decided vote reaches) is the configuration server's.

#include "server/commands/documents/docdata.h"
#include "server/commands/documents/lifecycle.h"

#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include <cstring>
#include <functional>

using namespace lifecycle;

namespace {

// Arguments of the lifecycle command (code 22) in the configuration command.
constexpr LONG kCfgCmdLifecycle = 22;
constexpr LONG kOperationAddEvent = 2;
constexpr LONG kOperationVote = 3;
constexpr std::size_t kLcDocId = 1040;      // DocId
constexpr std::size_t kLcEvent = 1680;      // the event record
constexpr std::size_t kLcVote = 2524;       // the 80-byte vote block
constexpr std::size_t kLcFirst = 2604;      // char[65]
constexpr std::size_t kLcSecond = 2669;     // char[65]
constexpr std::size_t kLcVoteRecord = 2740; // the vote record

// One configuration command on the document's history object; fill adds the
// arguments of the lifecycle command.
HRESULT historyCommand(DocId* docId, LONG code, IVyxDmsLibrary* driver,
                       const std::function<void(BYTE*)>& fill = nullptr)
{
    if (!docId || !driver)
        return E_INVALIDARG;
    Record history(driver, vyxDmObjTypeDocLifeCycle);
    Record command(driver, vyxDmObjTypeCfgCmd);
    if (!history.object || !command.object)
        return E_OUTOFMEMORY;
    reinterpret_cast<DocLifeCycle*>(history.object)->docId = *docId;
    BYTE* raw = reinterpret_cast<BYTE*>(command.object);
    docdata::put<LONG>(raw, kCfgCmdOperation, code);
    std::memcpy(raw + kLcDocId, docId, sizeof *docId);
    if (fill)
        fill(raw);
    return vyxlbcmd_cmdProcessServiceCfgCmd(history.object, reinterpret_cast<CfgCmd*>(command.object), driver);
}

void copyText(BYTE* to, const char* from)
{
    if (from)
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(to), kNameSize, from);
}

}  // namespace

HRESULT vyxcddochists_lifecycleExists(DocId* docId, IVyxDmsLibrary* driver)
{
    return historyCommand(docId, vyxDmCfgCmdExists, driver);
}

HRESULT vyxcddochists_lifecycleDelete(DocId* docId, IVyxDmsLibrary* driver)
{
    return historyCommand(docId, vyxDmCfgCmdDelete, driver);
}

HRESULT vyxcddochists_lifecycleAddEvent(const BYTE* event, DocId* docId, IVyxDmsLibrary* driver)
{
    if (!event)
        return E_INVALIDARG;
    return historyCommand(docId, kCfgCmdLifecycle, driver, [&](BYTE* raw) {
        docdata::put<LONG>(raw, kCfgCmdMode2, kOperationAddEvent);
        std::memcpy(raw + kLcEvent, event, kLifecycleEventSize);
    });
}

HRESULT vyxcddochists_lifecycleSubmitVote(DocId* docId, const BYTE* voteRecord, const BYTE* voteBlock,
                                          const char* first, const char* second, IVyxDmsLibrary* driver)
{
    if (!voteRecord || !voteBlock)
        return E_INVALIDARG;
    return historyCommand(docId, kCfgCmdLifecycle, driver, [&](BYTE* raw) {
        docdata::put<LONG>(raw, kCfgCmdMode2, kOperationVote);
        std::memcpy(raw + kLcVote, voteBlock, kVoteBlockSize);
        copyText(raw + kLcFirst, first);
        copyText(raw + kLcSecond, second);
        std::memcpy(raw + kLcVoteRecord, voteRecord, kVoteRecordSize);
    });
}
