// imaging/api/file.cpp — files of the toolkit.

#include "imaging/api/file.h"

#include "platform/winerror.h"

#undef VEXA_UNIT
#define VEXA_UNIT "file"

namespace vexa {

namespace {

constexpr std::uint16_t kAllowedAttributes = 0x01 | 0x02 | 0x04 | 0x10 | 0x20;
constexpr std::uint8_t kCtrlZ = 26;
// System errors the platform's file layer does not name.
constexpr DWORD kSystemOpenFailed = 110;
constexpr DWORD kSystemNegativeSeek = 131;

// A system error of an open or a delete as the toolkit's internal code.
std::uint16_t codeOfSystemError(DWORD error, bool opening)
{
    switch (error) {
    case plat::ERROR_FILE_NOT_FOUND: return kErrFileNotFound;
    case plat::ERROR_PATH_NOT_FOUND: return kErrPathNotFound;
    case plat::ERROR_TOO_MANY_OPEN_FILES: return opening ? kErrTooManyFiles : kErrFileSystem;
    case plat::ERROR_INVALID_PARAMETER: return kErrBadArgument;
    case kSystemOpenFailed: return opening ? kErrFileOpenFailed : kErrFileSystem;
    case plat::ERROR_FILENAME_EXCED_RANGE: return kErrFileNameTooLong;
    default: return kErrFileSystem;
    }
}

} // namespace

File::File(const char* name) : name_(name) { pending_ = name_.pendingError(); }

File::~File() { file_.close(); }

Error File::open(std::uint16_t& result, std::uint16_t attributes, std::uint16_t openWord, std::uint16_t accessWord)
{
    if (pending_)
        return pending_;
    result = 0;
    const unsigned whenExisting = openWord & 0x0F;
    const unsigned whenMissing = (openWord >> 4) & 0x0F;
    const unsigned access = accessWord & 0x07;
    const unsigned sharing = (accessWord >> 4) & 0x07;
    if ((attributes & ~kAllowedAttributes) != 0 || (openWord & 0xFF00) != 0 || (accessWord & ~0x77u) != 0 ||
        whenExisting > 2 || whenMissing > 1 || access > 2 || sharing == 0 || sharing > 4)
        return VEXA_ERROR(kErrBadArgument);

    using Disposition = plat::File::Disposition;
    Disposition disposition;
    switch (whenExisting * 2 + whenMissing) {
    case 2: disposition = Disposition::kOpenExisting; break;
    case 4: disposition = Disposition::kTruncateExisting; break;
    case 1: disposition = Disposition::kCreateNew; break;
    case 3: disposition = Disposition::kOpenAlways; break;
    case 5: disposition = Disposition::kCreateAlways; break;
    default: return makeError(kErrBadArgument, VEXA_UNIT, __LINE__, plat::ERROR_INVALID_PARAMETER);
    }
    constexpr unsigned kAccess[] = {plat::File::kRead, plat::File::kWrite, plat::File::kRead | plat::File::kWrite};
    constexpr unsigned kShare[] = {0, plat::File::kShareNone, plat::File::kShareRead, plat::File::kShareWrite,
                                   plat::File::kShareRead | plat::File::kShareWrite};
    if (const DWORD error = file_.open(name_.text(), kAccess[access], kShare[sharing], disposition))
        return makeError(codeOfSystemError(error, true), VEXA_UNIT, __LINE__, error);
    position_ = 0;
    result = whenMissing == 0 ? 1 : 2;
    return 0;
}

Error File::read(void* buffer, std::int32_t count, std::int32_t& done)
{
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    done = 0;
    if (!file_.isOpen())
        return VEXA_ERROR(kErrFileNotOpen);
    std::size_t n = 0;
    if (const DWORD error = file_.read(buffer, static_cast<std::size_t>(count), &n))
        return makeError(kErrFileSystem, VEXA_UNIT, __LINE__, error);
    position_ += static_cast<std::int64_t>(n);
    done = static_cast<std::int32_t>(n);
    return 0;
}

Error File::write(const void* buffer, std::int32_t count, std::int32_t& done)
{
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    done = 0;
    if (!file_.isOpen())
        return VEXA_ERROR(kErrFileNotOpen);
    if (const DWORD error = file_.write(buffer, static_cast<std::size_t>(count)))
        return makeError(kErrFileSystem, VEXA_UNIT, __LINE__, error);
    position_ += count;
    done = count;
    return 0;
}

Error File::seek(std::int32_t distance, std::int32_t origin, std::int32_t& position)
{
    if (!file_.isOpen())
        return VEXA_ERROR(kErrFileNotOpen);
    std::int64_t base = 0;
    if (origin == 1) {
        base = position_;
    } else if (origin != 0) {
        std::uint64_t size = 0;
        if (const DWORD error = file_.size(&size)) {
            position = 0;
            return makeError(kErrFileSystem, VEXA_UNIT, __LINE__, error);
        }
        base = static_cast<std::int64_t>(size);
    }
    const std::int64_t target = base + distance;
    if (target < 0 || target > INT32_MAX) {
        position = 0;
        return makeError(kErrFileSystem, VEXA_UNIT, __LINE__, kSystemNegativeSeek);
    }
    if (const DWORD error = file_.seek(static_cast<std::uint64_t>(target))) {
        position = 0;
        return makeError(kErrFileSystem, VEXA_UNIT, __LINE__, error);
    }
    position_ = target;
    position = static_cast<std::int32_t>(target);
    return 0;
}

Error File::readLine(char* buffer, std::uint32_t size, bool& endOfFile)
{
    endOfFile = false;
    if (!buffer || size == 0)
        return VEXA_ERROR(kErrBadArgument);
    std::uint32_t stored = 0;
    while (stored + 1 < size) {
        char byte = 0;
        std::int32_t got = 0;
        if (Error e = read(&byte, 1, got)) {
            buffer[stored] = '\0';
            return VEXA_SITE(e);
        }
        if (got == 0)
            break;
        if (byte == '\r')
            continue;
        if (static_cast<std::uint8_t>(byte) == kCtrlZ)
            break;
        buffer[stored++] = byte;
        if (byte == '\n')
            break;
    }
    buffer[stored] = '\0';
    if (stored == 0)
        endOfFile = true;
    return 0;
}

Error File::close()
{
    if (!file_.isOpen())
        return VEXA_ERROR(kErrFileNotOpen);
    file_.close();
    position_ = 0;
    return 0;
}

Error File::remove()
{
    if (pending_)
        return pending_;
    if (file_.isOpen())
        return VEXA_ERROR(kErrFileStillOpen);
    if (const DWORD error = plat::deleteFile(name_.text()))
        return makeError(codeOfSystemError(error, false), VEXA_UNIT, __LINE__, error);
    return 0;
}

} // namespace vexa
