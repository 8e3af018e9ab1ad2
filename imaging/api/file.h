// imaging/api/file.h — the toolkit's file object: a name and an open file,
// opened with packed open and access words, read and written in blocks or
// by lines.
#pragma once

#include "imaging/foundation/str.h"
#include "platform/file.h"

#include <cstdint>

namespace vexa {

// File errors (internal codes).
enum : std::uint16_t {
    kErrFileNameTooLong = 512,
    kErrFileNotFound = 515,
    kErrPathNotFound = 516,
    kErrTooManyFiles = 517,
    kErrFileSystem = 518,
    kErrFileNotOpen = 519,
    kErrFileStillOpen = 520,
    kErrFileOpenFailed = 522,
};

// The open word: bits 0-3 what to do when the file exists (0 fail, 1 open,
// 2 replace), bits 4-7 when it is missing (0 fail, 1 create).
// The access word: bits 0-2 the access (0 read, 1 write, 2 both), bits 4-6
// the sharing (1 none, 2 others read, 3 others write, 4 others both).
enum : std::uint16_t {
    kOpenExisting = 0x01,
    kAccessReadShareRead = 0x20,
    kAccessReadShareAll = 0x40,
};

class File {
public:
    explicit File(const char* name);
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    Error pendingError() const { return pending_; }
    bool isOpen() const { return file_.isOpen(); }
    const Str& name() const { return name_; }

    // result: 1 when an existing file was opened (plain or emptied), 2 when
    // one was made.
    Error open(std::uint16_t& result, std::uint16_t attributes, std::uint16_t openWord, std::uint16_t accessWord);
    Error read(void* buffer, std::int32_t count, std::int32_t& done);
    Error write(const void* buffer, std::int32_t count, std::int32_t& done);
    // origin 0 from the start, 1 from the current position, other from the end.
    Error seek(std::int32_t distance, std::int32_t origin, std::int32_t& position);
    // One line of at most size - 1 bytes: carriage returns dropped, a line
    // feed kept and ending the line, Ctrl-Z ending it unkept; zero-terminated.
    Error readLine(char* buffer, std::uint32_t size, bool& endOfFile);
    Error close();
    Error remove();

private:
    Error pending_ = 0;
    Str name_;
    plat::File file_;
    std::int64_t position_ = 0;
};

} // namespace vexa
