// imaging/api/filesrc.h — a file as a byte source, and a growable store in
// memory read back as one.
//
// A file source reads its file into one block of the file's size the first
// time a read or seek needs it, in steps of at least 65,524 bytes, and
// closes the file once it holds all of it; its clones share that block.
// A store source appends what is written to it in blocks of 65,504 bytes.
#pragma once

#include "imaging/api/bedsem.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/file.h"

namespace vexa {

struct FileBody;

class FileSrc : public Source {
public:
    // Takes the file, also when it fails.
    FileSrc(File* file, std::uint32_t openFlag);
    ~FileSrc() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;

    // How much of the file is in memory, and whether it is still open.
    std::int32_t buffered() const;
    bool fileOpen() const;

private:
    FileSrc(FileBody* shared, std::int32_t position);
    Error checkState();
    FileBody* body_ = nullptr;
    std::int32_t position_ = 0;
};

struct StoreBody;

class VMSrc : public ByteSrc {
public:
    static constexpr std::int32_t kBlockSize = 0xFFE0;
    VMSrc();
    ~VMSrc() override;
    // Appends at the end, whatever the read position.
    Error write(const void* data, std::int32_t length);
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    std::uint32_t isComplete() override;
    Error setComplete() override;

private:
    explicit VMSrc(StoreBody* shared, std::int32_t position);
    StoreBody* body_ = nullptr;
    std::int32_t position_ = 0;
};

} // namespace vexa
