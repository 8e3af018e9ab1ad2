// interfaces/vyxtransfertable.h — the dispatch description of
// IVyxDmsTransferMulti: names and dispatch ids of its members, in slot order.
// Every class that implements the interface answers by name through it.
#pragma once

#include "platform/dispatch.h"
#include "interfaces/vyxtransfer.h"

inline const plat::DispatchTable& vyxTransferMultiDispatchTable()
{
    using T = plat::DispatchTableOf<IVyxDmsTransferMulti>;
    using M = IVyxDmsTransferMulti;
    static const plat::DispatchTable table(IID_IVyxDmsTransferMulti, {
        T::method<&M::AddFile>("AddFile", 1),
        T::method<&M::UploadFiles>("UploadFiles", 2),
        T::method<&M::CreateWorkingDir>("CreateWorkingDir", 3),
        T::method<&M::CreateUpload>("CreateUpload", 4),
        T::method<&M::DownloadFiles>("DownloadFiles", 5),
        T::method<&M::CreateDownload>("CreateDownload", 6),
        T::propget<&M::get_NumFiles>("NumFiles", 7),
        T::method<&M::GetFileName>("GetFileName", 8),
        T::propget<&M::get_WorkingDir>("WorkingDir", 9),
        T::method<&M::GetStringFromFileList>("GetStringFromFileList", 10),
        T::method<&M::SetFileListFromString>("SetFileListFromString", 11),
        T::method<&M::FreeAll>("FreeAll", 12),
        T::method<&M::FreeFileName>("FreeFileName", 13),
        T::method<&M::DownloadFile>("DownloadFile", 14),
        T::propget<&M::get_AutoCompressThreshold>("AutoCompressThreshold", 15),
        T::propput<&M::put_AutoCompressThreshold>("AutoCompressThreshold", 15),
        T::propget<&M::get_TotalFileListSize>("TotalFileListSize", 16),
        T::method<&M::CreateCompressedFileSetDownload>("CreateCompressedFileSetDownload", 17),
        T::method<&M::CreateCompressedFileSetUpload>("CreateCompressedFileSetUpload", 18),
        T::method<&M::CompressedFileSetExpand>("CompressedFileSetExpand", 19),
        T::propget<&M::get_IsLocal>("IsLocal", 20, {.types = {VT_BOOL}}),
    });
    return table;
}
