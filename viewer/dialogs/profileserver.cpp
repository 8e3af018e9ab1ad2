// viewer/dialogs/profileserver.cpp — the profile server client.
#include "viewer/dialogs/profileserver.h"

#include "viewer/dialogs/documentfile.h"

#include <sys/stat.h>

namespace viewer {

// Wraps a profile server's automation object and feeds it a document's files by calls through
// member ids. ResolveNames has to succeed first, since the calls use the ids it fills in. For each
// server, SendDocumentToProfileServers then checks the queue, adds the files and ends with the
// announcement.
CProfileServer::CProfileServer(IDispatch* server) noexcept
{
    // The driver releases a reference when it goes, so one is added for it and the caller's own
    // stays valid.
    if (server)
        server->AddRef();
    AttachDispatch(server, true);
}

bool CProfileServer::ResolveNames() noexcept
{
    try {
        bindDispatchNames(*this, {{"OnAddNewFiles", &onAddNewFiles_},
                                  {"StartNewFileList", &startNewFileList_},
                                  {"AddFileToList", &addFileToList_},
                                  {"RegisterDocument", &registerDocument_},
                                  {"FilesInQueue", &filesInQueue_}});
    } catch (const plat::DispatchError&) {
        return false;
    }
    // A missing name can show as an id left unknown as well as by an exception; both count as
    // failure.
    for (DISPID id : {onAddNewFiles_, startNewFileList_, addFileToList_, registerDocument_, filesInQueue_})
        if (id == plat::DISPID_UNKNOWN)
            return false;
    return true;
}

std::int32_t CProfileServer::FilesInQueue() { return InvokeLong(filesInQueue_); }
bool CProfileServer::StartNewFileList() { return InvokeBool(startNewFileList_); }

bool CProfileServer::AddFileToList(const std::string& path, const std::string& commentFile, std::int32_t firstPage)
{
    std::vector<plat::Variant> args;
    args.push_back(plat::Variant::ofText(path));
    args.push_back(plat::Variant::ofText(commentFile));
    args.push_back(plat::Variant::ofI4(firstPage));
    return InvokeBool(addFileToList_, std::move(args));
}

bool CProfileServer::OnAddNewFiles()
{
    if (onAddNewFiles_ == plat::DISPID_UNKNOWN)
        return false;
    return InvokeBool(onAddNewFiles_);
}

void SendDocumentToProfileServers(const std::vector<CProfileServer*>& servers, const std::vector<DocumentFile*>& files)
{
    for (CProfileServer* server : servers) {
        // A queue that already holds files gets the new ones without a new list being started.
        if (server->FilesInQueue() == 0)
            server->StartNewFileList();
        // Page numbering restarts for each server.
        std::int32_t first = 1;
        for (DocumentFile* file : files) {
            const std::string comment = file->Comment().GetFileName();
            struct stat st{};
            // A directory of that name does not count as a comment file.
            const bool onDisk = !comment.empty() && ::stat(comment.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            server->AddFileToList(file->FilePath(), onDisk ? comment : std::string(), first);
            // Files of 3, 2 and 4 pages are sent with first pages 1, 4 and 6.
            first += static_cast<std::int32_t>(file->PageCount());
        }
        server->OnAddNewFiles();
    }
}

} // namespace viewer
