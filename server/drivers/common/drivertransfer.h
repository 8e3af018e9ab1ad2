// server/drivers/common/drivertransfer.h — the transfers of a driver's
// calls: a new upload for a client, and a document-id command run through
// the command dispatcher with the transfer of the call in the command's
// transfer slot.
#pragma once

#include "core/objects/commands/dmcmd.h"
#include "interfaces/vyxdms.h"

namespace drvcommon {

// A new transfer with its working folder, as the upload a client fills;
// `upload` is not null.
HRESULT newUpload(IUnknown** upload);

// Reads the ids of `docIds` (when given) and runs the command for `driver`.
// The slot carries this call's own transfer: the caller's, one made for its
// uploaded files, or none; what the client's record held there is never
// looked at. A list the transfer refuses fails the command: run without its
// files, the command would report success for nothing. Afterwards the
// caller gets the transfer the dispatcher left in the slot (its download),
// the slot is cleared and `docIds` holds the ids as the command left them.
HRESULT runDocIdCommand(DmCmd* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer, BSTR uploadFiles,
                        IVyxDmsLibrary* driver);

}  // namespace drvcommon
