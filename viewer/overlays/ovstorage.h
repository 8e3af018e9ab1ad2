// viewer/overlays/ovstorage.h — the library's wrapper over compound files
// (platform/storage.h), used for the defaults and the image-size query: a
// root storage, sub-storages, streams and archives on streams. Failures are
// thrown as OvException (OLE with the result, file with a cause) for the
// defaults and persistence code to turn into error records; exceptions are
// turned into message texts by ovExceptionMessage.
#pragma once

#include "viewer/overlays/ovarchive.h"

#include "platform/types.h"

#include <memory>
#include <string>

namespace plat {
struct IStorage;
struct IStream;
} // namespace plat

namespace qzov {

// Causes of the file exception.
inline constexpr int kFileGeneric = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kFileBadPath = 3;
inline constexpr int kFileAccessDenied = 5;
inline constexpr int kFileSharingViolation = 11;

class COvStorage {
public:
    COvStorage(plat::IStorage* storage, bool loading, bool owns) noexcept;
    ~COvStorage();
    COvStorage(const COvStorage&) = delete;
    COvStorage& operator=(const COvStorage&) = delete;

    plat::IStorage* storage() const noexcept { return storage_; }
    bool loading() const noexcept { return loading_; }

    // Null for a missing storage or name; throws the file exception when the
    // stream cannot be opened while loading, or cannot be made while saving.
    plat::IStream* OpenStream(const char* name);
    std::unique_ptr<OvArchive> OpenArchive(const char* name);
    // Flushes the archive and releases its stream; false for none.
    static bool CloseArchive(std::unique_ptr<OvArchive> archive);
    static void CloseStream(plat::IStream* stream) noexcept;
    bool DestroyElement(const char* name);
    bool RenameElement(const char* oldName, const char* newName);
    bool Commit() noexcept;
    bool Revert() noexcept;

private:
    plat::IStorage* storage_;
    bool loading_;
    bool owns_;
};

class COvRootStorage {
public:
    COvRootStorage() = default;
    ~COvRootStorage();   // closes with commit
    COvRootStorage(const COvRootStorage&) = delete;
    COvRootStorage& operator=(const COvRootStorage&) = delete;

    // Opens, or makes when saving or when the file is not there; throws the
    // OLE exception otherwise. Answers 1.
    int Open(const char* path, bool loading, bool transacted);
    void Close(bool commit) noexcept;
    // Null without a root storage; throws the OLE exception when the
    // sub-storage can neither be opened nor made.
    std::unique_ptr<COvStorage> OpenSubStorage(const char* name, bool transacted);
    plat::IStorage* storage() const noexcept { return storage_; }
    bool loading() const noexcept { return loading_; }

private:
    plat::IStorage* storage_ = nullptr;
    bool loading_ = false;
};

// Commits or reverts, then destroys the wrapper.
void closeOvStorage(std::unique_ptr<COvStorage> storage, bool commit) noexcept;

// The message text of a caught exception (null: not a readable object);
// left as it was when the text cannot be loaded.
void ovExceptionMessage(const OvException* exception, std::string& text);

} // namespace qzov
