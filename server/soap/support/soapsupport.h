// server/soap/support/soapsupport.h — what QanSoap's sources share.
#pragma once

#include "platform/com.h"
#include "platform/comref.h"
#include "platform/dispatch.h"
#include "platform/keptfiles.h"
#include "server/soap/vyxsoap.h"

#include <string>
#include <string_view>

QAN_INTERFACE_ID(IVyxDmsTransferMulti, IID_IVyxDmsTransferMulti)

namespace qansoap {

template <class I>
using Ref = plat::ComRef<I>;

// A Windows error number as an HRESULT (0x8007xxxx); 0 stays S_OK.
constexpr HRESULT fromWin32(DWORD error) noexcept
{
    return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

// A machine name names this computer; a missing or empty name does not.
bool isLocalMachineName(const char* machine) noexcept;

// A new multi-file transfer of the transfer component, in this process.
HRESULT createTransferMulti(IVyxDmsTransferMulti** transfer) noexcept;
// The working folder of a transfer, with its trailing separator.
HRESULT workingDir(IVyxDmsTransferMulti* transfer, std::string* folder);

// The SOAP client transfer over a multi-file transfer of the component.
HRESULT createSoapClientTransfer(IVyxDmsTransferMulti** transfer) noexcept;

// Appends a file pair of a set packed in memory: its header, then its bytes,
// as two attachments; the bytes a set packed in a file would send.
HRESULT appendPackedFilePair(ISoapSentAttachments* attachments, const SoapFileHeader& header,
                             std::string_view packed);

// Appends a file pair of the file at path as it is (form kSoapFilePlain),
// named name, with the times of the file; removed once sent when asked.
HRESULT appendPlainFilePair(ISoapSentAttachments* attachments, const std::string& path, const std::string& name,
                            bool deleteAfterSending);

// Saves the file pair at index (header, then file) into folder under the
// header's name and sets the header's times on it; the saved path, and
// whether it is the file itself (else a set).
HRESULT saveFilePair(ISoapReceivedAttachments* attachments, LONG index, const std::string& folder, std::string* saved,
                     bool* plain);
// Expands the compressed file set of the pair at index into folder, which is
// transfer's working folder, and lists the files made in transfer: as saving
// the pair there and CompressedFileSetExpand on it would, without the saved set.
// A pair of a file that travels as it is is saved there under its name and listed.
// The files are written into files kept for reuse for the use given
// (plat::placeKeptFile) where there are any, rather than made anew: a
// service's into those of its answers (vyxsoap_ServerKeepSentFiles), a
// client's into those of what it received before.
HRESULT expandFilePair(ISoapReceivedAttachments* attachments, LONG index, const std::string& folder,
                       IVyxDmsTransferMulti* transfer, plat::KeptFileUse into);

} // namespace qansoap
