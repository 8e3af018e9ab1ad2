// platform/systemtext.cpp — the system's texts for error numbers.

#include "platform/systemtext.h"

#include "platform/winerror.h"

#include <algorithm>
#include <iterator>

namespace plat {
namespace {

// Turns a numeric error code into the message text for it. Two constant tables, ordered by code,
// hold the texts, and a template binary search serves both. The public function looks only at the
// shape of the code to choose a table and the key to search with, then copies the text found and
// adds the line break. The tables are fixed at compile time and nothing is changed at run time, so
// calls need no order and no locking.
struct CodeText {
    DWORD code;
    const char* text;
};

// Windows error numbers, sorted.
constexpr CodeText kWindowsErrors[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {1, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "The program is not a valid application."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release a mutex not owned by the caller."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

// COM failures outside facility 7, sorted.
constexpr CodeText kComFailures[] = {
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Operation aborted"},
    {0x80004005u, "Unspecified error"},
    {0x8000FFFFu, "Catastrophic failure"},
    {0x80020005u, "Type mismatch."},
    {0x80020008u, "Bad variable type."},
    {0x8002000Au, "Out of present range."},
    {0x8002000Bu, "Invalid index."},
    {0x8002000Du, "Memory is locked."},
    {0x80040111u, "ClassFactory cannot supply requested class"},
    {0x80040154u, "Class not registered"},
};

constexpr bool byCode(const CodeText& a, const CodeText& b) { return a.code < b.code; }
// The binary search finds entries only in ascending tables, so an entry put in the wrong place
// stops the build here instead of making lookups miss. Equal neighbours pass this check; the
// search would then return the first of them.
static_assert(std::is_sorted(std::begin(kWindowsErrors), std::end(kWindowsErrors), byCode));
static_assert(std::is_sorted(std::begin(kComFailures), std::end(kComFailures), byCode));

// Taking the table by reference keeps its length in the type, so one body serves tables of
// different sizes. Returns a pointer to a string literal, which stays valid for the whole run, or
// null when the code is not listed.
template <std::size_t N>
const char* lookUp(const CodeText (&table)[N], DWORD code)
{
    static_assert(N > 0);
    const auto* it = std::lower_bound(std::begin(table), std::end(table), code,
                                      [](const CodeText& e, DWORD c) { return e.code < c; });
    // The search stops at the first entry not below the code, which may be a larger one:
    // 0x80004006 lands on 0x8000FFFF, so equality must be checked. The end test has to come first,
    // because a code above the last entry, such as 0x80040155, leaves nothing to dereference.
    return it != std::end(table) && it->code == code ? it->text : nullptr;
}

// Keeps the upper 16 bits, that is the failure bit and the facility, and clears the error number
// carried below them.
constexpr DWORD kFacilityWin32Mask = 0xFFFF0000u;
constexpr DWORD kFacilityWin32Failure = 0x80070000u;

} // namespace

std::string systemErrorText(DWORD code)
{
    const char* text = nullptr;
    // Example: 1 is looked up as it is, and 0x80070001 is cut to 1 and gives the same "Incorrect
    // function." text. 0x00070001 lacks the failure bit, so it goes to the COM table and finds
    // nothing there.
    if (code <= 0xFFFFu)
        text = lookUp(kWindowsErrors, code);
    else if ((code & kFacilityWin32Mask) == kFacilityWin32Failure)
        text = lookUp(kWindowsErrors, code & 0xFFFFu);
    else
        text = lookUp(kComFailures, code);
    // This must come before the string is built, since constructing one from null is not allowed.
    // It also keeps the line break off, so an unknown code gives a text that is really empty.
    if (!text)
        return {};
    std::string out(text);
    out += "\r\n";
    return out;
}

} // namespace plat
