// platform/soap/soapbody.h — a message body as it goes out: pieces held in
// memory, or spans of files read a block at a time while it is sent, so
// that a large attachment is never held whole (nor copied) on its way
// between a file and a socket.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::soap::detail {

// The header of a refusal of a request too large (413) that names the most
// bytes a request may hold; the client tells its user.
inline constexpr std::string_view kRequestLimitHeader = "X-Request-Limit";

// A file open for reading, closed with its last holder. A file that is
// removed meanwhile stays readable through it.
class OpenedFile {
public:
    explicit OpenedFile(int fd) noexcept : fd_(fd) {}
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    int fd() const noexcept { return fd_; }
    // The file's size now.
    std::uint64_t size() const noexcept;

private:
    int fd_;
};

using SharedFile = std::shared_ptr<const OpenedFile>;

// Opens the file for reading: the error of the open as an HRESULT.
HRESULT openFileForReading(const std::string& path, SharedFile* file);

// One piece of a body: bytes held here, a span of an open file, or the
// first length bytes of the file named path, opened only while the piece is
// sent (so that a message of many files holds one open at a time).
struct BodyPiece {
    std::string bytes;
    SharedFile file;
    std::string path;
    std::uint64_t offset = 0;   // of the span in the file
    std::uint64_t length = 0;   // of the span
    bool inFile() const noexcept { return file || !path.empty(); }
    std::uint64_t size() const noexcept { return inFile() ? length : bytes.size(); }
};

// Opens the named file of a piece that is not open yet; false when it cannot
// be opened. closePieceFile lets it go again once the piece is sent.
bool openPieceFile(BodyPiece& piece);
void closePieceFile(BodyPiece& piece);

// Reads at most size bytes of the piece, from at on, into buffer; a named
// file must have been opened. False on a read error and when the file has
// become shorter than its span.
bool readPieceBytes(const BodyPiece& piece, std::uint64_t at, char* buffer, std::size_t size, std::size_t* got);

struct OutgoingBody {
    std::vector<BodyPiece> pieces;

    std::uint64_t size() const noexcept;
    // Appends bytes to the last piece held in memory (or a new one).
    void append(std::string_view bytes);
    void appendFile(SharedFile file, std::uint64_t offset, std::uint64_t length);
    void appendNamedFile(const std::string& path, std::uint64_t length);
    // The body in one string (reading its files); false on a read error.
    bool joined(std::string* out) const;
};

} // namespace plat::soap::detail
