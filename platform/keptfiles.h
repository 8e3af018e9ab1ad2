// platform/keptfiles.h — files of this process's working folders kept for
// reuse.
//
// Making a file is dear on a busy disk, and removing one makes the next ones
// dearer still: a file system without a journal passes over every inode
// freed lately when it looks for a free one. So a file of a working folder
// that its user is done with may be kept instead of removed: it leaves its
// folder at once, emptied and given the permissions of a new file, and waits
// in a working folder of this process; the next file made in a working folder
// of this process may be a kept one moved into place. Only a plain file with
// one name that nothing has open is kept, so nobody can see it emptied.
// Kept files go with their process (or, when it is killed, with its working
// folders at the next server's start).
//
// Files are kept apart by what they served: a file that a client received
// from a server serves only a file the client receives later, and the
// others serve each other.
#pragma once

#include "platform/export.h"

#include <string>

#include <sys/types.h>

namespace plat {

enum class KeptFileUse {
    kWorking,    // the files of working folders
    kReceived,   // the files a client received from a server
};

// Keeps the file at path, which lies directly in a working folder of this
// process, for a later file of the use; false when it is not kept (it then
// stays where it is).
QAN_EXPORT bool keepFileForReuse(const std::string& path, KeptFileUse use = KeptFileUse::kWorking) noexcept;

// Moves a file kept for the use to path, when there is one, nothing is at
// path and path lies directly in a working folder of this process; whether
// it did.
QAN_EXPORT bool placeKeptFile(const std::string& path, KeptFileUse use = KeptFileUse::kWorking) noexcept;

// The permissions a file made now by this process gets (0666 less the
// process's umask, read once).
QAN_EXPORT mode_t freshFileMode() noexcept;

} // namespace plat
