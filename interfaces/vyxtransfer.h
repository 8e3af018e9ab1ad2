// interfaces/vyxtransfer.h — the interfaces of the transfer component
// (QanTrans), as its callers see them.
//
// A multi-file transfer object holds a list of files and a working folder.
// Two objects on either side of a call copy the listed files between them:
// the cache manager hands one out holding the cache file (and its attached
// file), and the client's own transfer object downloads them into a folder.
// A single-file transfer object stands for one file and copies it to or from
// another one through a stream.
#pragma once

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/unknown.h"
#include "platform/variant.h"

inline constexpr GUID LIBID_QANTRANSLib = plat::guidLiteral("{51414E10-524B-11D3-A495-00104BF94A28}");
inline constexpr CLSID CLSID_VyxDmsTransfer = plat::guidLiteral("{51414E11-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IVyxDmsTransfer = plat::guidLiteral("{51414E12-524B-11D3-A495-00104BF94A28}");
inline constexpr IID IID_IVyxDmsTransferMulti = plat::guidLiteral("{51414E14-524B-11D3-A495-00104BF94A28}");
inline constexpr CLSID CLSID_VyxDmsTransferMulti = plat::guidLiteral("{51414E13-524B-11D3-A495-00104BF94A28}");

// A dual interface; methods in the order of their slots (dispatch ids 1 to 7).
struct QAN_EXPORT IVyxDmsTransfer : plat::IDispatch {
    virtual HRESULT get_FileName(BSTR* fileName) = 0;
    // Names the file once for the object's life; a second name is E_FAIL.
    virtual HRESULT put_FileName(BSTR fileName) = 0;
    // The file opened for reading, as a stream (IUnknown of an IStream).
    virtual HRESULT Send(IUnknown** stream) = 0;
    // Copies the source object's file into this object's file.
    virtual HRESULT Download(IVyxDmsTransfer* source) = 0;
    // This object's file made anew for writing, as a stream; only in a
    // working folder ("daveruva/tmp/").
    virtual HRESULT Receive(IUnknown** stream) = 0;
    // Copies this object's file into the target object's file.
    virtual HRESULT Upload(IVyxDmsTransfer* target) = 0;
    virtual HRESULT Close() = 0;
    // The creation, last-access and last-write times: a 24-byte byte array.
    virtual HRESULT get_FileData(VARIANT* fileData) = 0;
    virtual HRESULT put_FileData(VARIANT fileData) = 0;

protected:
    ~IVyxDmsTransfer() = default;
};

// A dual interface; methods in the order of their slots (dispatch ids 1 to 20).
struct QAN_EXPORT IVyxDmsTransferMulti : plat::IDispatch {
    virtual HRESULT AddFile(BSTR fileName) = 0;
    virtual HRESULT UploadFiles(IUnknown* server) = 0;
    virtual HRESULT CreateWorkingDir() = 0;
    virtual HRESULT CreateUpload(BSTR fileName, IUnknown** transfer) = 0;
    // Copies every file of the other side's set into the folder (which must
    // exist) under its own name; a missing file gives the Windows
    // file-not-found or path-not-found error as an HRESULT.
    virtual HRESULT DownloadFiles(IUnknown* server, BSTR downloadDir) = 0;
    virtual HRESULT CreateDownload(VARIANT file, IUnknown** transfer) = 0;
    virtual HRESULT get_NumFiles(SHORT* count) = 0;
    virtual HRESULT GetFileName(BSTR* fileName, SHORT index) = 0;
    virtual HRESULT get_WorkingDir(BSTR* folder) = 0;
    virtual HRESULT GetStringFromFileList(BSTR* fileList) = 0;
    virtual HRESULT SetFileListFromString(BSTR fileList) = 0;
    virtual HRESULT FreeAll() = 0;
    virtual HRESULT FreeFileName(BSTR fileName) = 0;
    virtual HRESULT DownloadFile(IUnknown* server, BSTR downloadDir, BSTR fileName) = 0;
    virtual HRESULT get_AutoCompressThreshold(LONG* thresholdK) = 0;
    virtual HRESULT put_AutoCompressThreshold(LONG thresholdK) = 0;
    virtual HRESULT get_TotalFileListSize(LONG* sizeK) = 0;
    virtual HRESULT CreateCompressedFileSetDownload(IUnknown** transfer) = 0;
    virtual HRESULT CreateCompressedFileSetUpload(IUnknown** transfer, BSTR* fileName) = 0;
    virtual HRESULT CompressedFileSetExpand(BSTR fileName) = 0;
    virtual HRESULT get_IsLocal(VARIANT_BOOL* isLocal) = 0;

protected:
    ~IVyxDmsTransferMulti() = default;
};
