// server/soap/support/soapclienttransfer.h — what QanSoap offers the SOAP
// client driver besides its exported calls: sending an upload list whose sets
// a SOAP client transfer may hold in memory.
#pragma once

#include "platform/export.h"
#include "server/soap/vyxsoap.h"

#include <cstdint>

namespace qansoap {

// Appends the files of a "|"-terminated upload list to attachments as file
// pairs, as vyxsoap_ClientStoreTransferFileListInAttachments does. A set that
// a SOAP client transfer holds in memory in place of its file goes as the
// same pair: its header and its bytes.
QAN_EXPORT HRESULT storeUploadListInAttachments(ISoapSentAttachments* attachments, BSTR fileList) noexcept;

// The bytes the files of an upload list hold, as storeUploadListInAttachments
// would send them (a file that goes as it is: the file's; a set held in
// memory: its bytes); files that are not there count nothing.
QAN_EXPORT std::uint64_t uploadListBytes(BSTR fileList) noexcept;

} // namespace qansoap
