// library/transfer/transferinternal.h — what the transfer component's
// modules share: the two classes' creation, working folders, paths and the
// compressed file sets.
#pragma once

#include "platform/comref.h"
#include "platform/dispatch.h"
#include "platform/types.h"
#include "interfaces/vyxtransfer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

QAN_INTERFACE_ID(IVyxDmsTransfer, IID_IVyxDmsTransfer)
QAN_INTERFACE_ID(IVyxDmsTransferMulti, IID_IVyxDmsTransferMulti)

namespace qantrans {

// The lock of a file to send or download into could not be taken in time.
inline constexpr HRESULT kLockFailed = static_cast<HRESULT>(0x80044C04);
// Paths are at most this long (without terminator).
inline constexpr std::size_t kMaxPath = 260;
// A list counts its files in 16 bits.
inline constexpr std::size_t kMaxFiles = 0x7FFF;
// Files are copied in blocks of this size.
inline constexpr std::size_t kCopyBlock = 65536;

const plat::DispatchTable& transferTable();
const plat::DispatchTable& transferMultiTable();

// Holds one reference to an interface and gives it back.
template <class I>
using Held = plat::ComRef<I>;

// A new single-file object of this process.
HRESULT createTransfer(IVyxDmsTransfer** transfer) noexcept;
HRESULT createTransferMulti(IUnknown* outer, REFIID iid, void** object) noexcept;
HRESULT createTransferSingle(IUnknown* outer, REFIID iid, void** object) noexcept;

// The folder below which working folders are made: "daveruva/tmp/" of the
// data home, with its trailing '/'.
std::string workingRoot();
// True for a folder this component makes as a working folder: one level
// below workingRoot(), named without dots. Only such folders are deleted.
bool isOwnWorkingFolder(std::string_view folder);
// A new working folder of this process below workingRoot(), with its
// trailing '/'; E_FAIL when it cannot be made or its path is too long.
HRESULT createWorkingFolder(std::string* folder);
// Removes a working folder with everything in it; emptied, it is handed back
// for the next createWorkingFolder of this process.
void removeWorkingFolder(const std::string& folder);

// The part after the last '\' or '/'.
std::string_view fileNamePart(std::string_view path);
// The part up to and with the last separator; empty when there is none.
std::string_view folderPart(std::string_view path);
// True when a component of the path is "..".
bool climbsOut(std::string_view path);
// ASCII lower case.
std::string lowered(std::string_view text);
// folder, a separator unless it ends with one (or is empty), and name.
std::string joinPath(std::string_view folder, std::string_view name);
// A BSTR argument as 8-bit text.
std::string textOf(BSTR text);

// The compressed file sets (".vpx"): a new set name in folder (the file is
// not made), packing files into a set, and expanding a set into folder with
// the paths of the files made. Expansion refuses entries that would land
// outside the folder.
HRESULT newFileSetName(const std::string& folder, std::string* path);
HRESULT packFileSet(const std::string& set, const std::vector<std::string>& files);
// Files that together hold at most this many bytes are packed in memory when
// the peer takes a set that way.
inline constexpr std::uint64_t kSetInMemoryBytes = 1u << 20;
// Whether every file is there as a file and all together fit kSetInMemoryBytes.
bool fitsInMemory(const std::vector<std::string>& files);
// The bytes packFileSet would write into a new set file at set.
HRESULT packFileSetInMemory(const std::string& set, const std::vector<std::string>& files, std::string* packed);
HRESULT expandFileSet(const std::string& set, const std::string& folder, std::vector<std::string>* files);

// Anonymous identity on an interface received from a peer, and on its proxy.
void anonymous(IUnknown* object) noexcept;
void anonymousWithProxy(IUnknown* object) noexcept;

} // namespace qantrans
