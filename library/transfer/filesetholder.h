// library/transfer/filesetholder.h — what a multi-file transfer of this
// process may offer besides IVyxDmsTransferMulti to an uploading transfer
// that packs its files into a compressed file set: taking the set as bytes
// packed in memory rather than as a file, and taking a large file as it is,
// not packed at all. The set or file is listed under the same path a file of
// it would get in the working folder, and the holder hands its bytes (or the
// file) to whoever sends that path, so a small set never becomes a file and
// a large file is neither packed nor copied.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

inline constexpr IID IID_IVyxFileSetHolder = plat::guidLiteral("{623116A4-BC36-45B1-9C39-965BDFBA3A8A}");

struct QAN_EXPORT IVyxFileSetHolder : plat::IUnknown {
    // Lists the set packed in memory (bytes, size) under the name of setPath
    // in the working folder, as AddFile of a set file at setPath would: the
    // error of an existing file of that name, or E_NOTIMPL when there is no
    // working folder to list it in (the caller then hands over a file).
    virtual HRESULT AddPackedFileSet(BSTR setPath, const BYTE* bytes, ULONG size) = 0;
    // Lists the file at path, which goes as it is rather than in a set, under
    // its name in the working folder, as AddFile of a file there would; the
    // holder sends it from path itself (nothing is copied), so it must stay
    // until the list is sent. The errors as for AddPackedFileSet.
    virtual HRESULT AddPlainFile(BSTR path) = 0;
};
