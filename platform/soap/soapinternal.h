// platform/soap/soapinternal.h — what the toolkit's sources share: the model
// of a WSDL port, SOAP messages as values, their XML and MIME forms, and the
// conversions between message parts and VARIANTs.
#pragma once

#include "platform/asciitext.h"
#include "platform/base64.h"
#include "platform/soap/soapbody.h"
#include "platform/soap/soap.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat::soap::detail {

inline constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kFaultNs = "urn:qan:soap:fault";
// The most attachments one message may carry.
inline constexpr std::size_t kMaxAttachments = 65536;
// Time-out of a call when none is set (milliseconds).
inline constexpr LONG kDefaultTimeoutMs = 30000;
// The largest answer or WSDL the client reads from a server: as much as the
// listener takes in a request unless told otherwise.
inline constexpr std::size_t kMaxAnswerBytes = 256u << 20;
// Whether the client hands the bytes of a request's files to a plain
// connection within the kernel (sendfile) rather than reading and writing
// them; on unless turned off (as the tests do, to take the other path).
extern QAN_EXPORT std::atomic<bool> clientSendsFilesByKernel;

enum class PartType { kBytes, kString, kInt, kBool, kAttachments };

struct Part {
    std::string name;
    PartType type = PartType::kString;
};

struct Operation {
    std::string name;
    std::string soapAction;
    std::vector<Part> input;
    std::vector<Part> output;
    // The caller's argument order: part names.
    std::vector<std::string> parameterOrder;
    // The output part that is not in parameterOrder (the result value); empty when none.
    std::string resultPart;

    const Part* inputPart(std::string_view name) const noexcept;
    const Part* outputPart(std::string_view name) const noexcept;
};

struct PortModel {
    std::string address;        // soap:address location
    std::string namespaceUri;   // of the operations' elements
    std::vector<Operation> operations;

    // By name ignoring case; null when there is none.
    const Operation* find(std::string_view name) const noexcept;
};

// Reads the port of the service from WSDL text. SOAP_E_BADWSDL when the text
// is no WSDL, names no such service or port, or uses a part type not listed
// in soap.h.
HRESULT readWsdl(std::string_view xml, std::string_view service, std::string_view port, PortModel* model);
// The WSDL text with the address of the service's ports set to address.
HRESULT rewriteWsdlAddress(std::string_view xml, std::string_view service, std::string_view address,
                           std::string* out);

// ---- messages -------------------------------------------------------------------

// Where one attachment lies in the file of a message.
struct FileSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A received body kept on disk, in files laid end to end: one file, or the
// files of a large request or answer, in which each large attachment's
// bytes have a file of their own.
struct BodyFile {
    SharedFile file;
    std::string path;            // its name while it may be given away (moved out); else ""
    bool nameless = false;       // a file of no name that may be given away (named) once
    std::uint64_t start = 0;     // of its first byte in the body
    std::uint64_t length = 0;
};

class StoredBody {
public:
    explicit StoredBody(std::vector<BodyFile> files) noexcept;
    std::uint64_t size() const noexcept { return size_; }
    // Hands take(fd, offset in that file, length) each file's share of the
    // span in order, until take says false; false then, and when the span
    // goes past the end.
    template <class Take>
    bool forEachFile(const FileSpan& span, Take take) const;
    // Moves the file that holds exactly the span and nothing else to
    // target, or gives it that name when it has none (replacing a file
    // there only with replace), with the permissions of a file made now;
    // whether it did. A file goes once: the span is read from where it went
    // afterwards.
    bool giveAway(const FileSpan& span, const std::string& target, bool replace);

private:
    std::vector<BodyFile> files_;
    std::uint64_t size_ = 0;
    std::mutex lock_;   // guards the paths
};
using SharedBody = std::shared_ptr<StoredBody>;

// The body in the files at paths, end to end; given away: its files may be
// moved out (see StoredBody::giveAway). E_INVALIDARG when one cannot be opened.
HRESULT openStoredBody(const std::vector<std::string>& paths, bool givenAway, SharedBody* body);
// A body in open files of no name, end to end (see BodyFile::nameless).
SharedBody storedBodyOfNameless(std::vector<SharedFile> files);

template <class Take>
bool StoredBody::forEachFile(const FileSpan& span, Take take) const
{
    if (span.offset > size_ || span.length > size_ - span.offset)
        return false;
    std::uint64_t at = span.offset;
    std::uint64_t left = span.length;
    for (const BodyFile& f : files_) {
        if (left == 0)
            break;
        if (at >= f.start + f.length)
            continue;
        const std::uint64_t from = at - f.start;
        const std::uint64_t n = std::min(left, f.length - from);
        if (!take(f.file->fd(), from, n))
            return false;
        at += n;
        left -= n;
    }
    return left == 0;
}

struct AttachmentsElsewhere {
    SharedBody body;                 // the body a message was read from
    std::vector<BodyPiece> pieces;   // a message to send: its attachments in order
};

// One part of a message as it travels.
struct PartValue {
    std::string name;
    PartType type = PartType::kString;
    bool nil = false;                      // bytes: a byte array without array
    std::string text;                      // bytes, or UTF-8 text, or the number/boolean in XML form
    std::vector<std::string> attachments;  // attachment-list parts: the bytes, in order
    // Attachments not held in attachments (which is then empty): a message
    // read from files leaves them there (the body, and attachmentSpans says
    // where each lies in it, in order); a message to send may give them as
    // pieces (bytes, or a file by name and size), so that files are read
    // only as the message is sent.
    AttachmentsElsewhere elsewhere;
    std::vector<FileSpan> attachmentSpans;
};

struct Message {
    std::string operation;   // the body element's local name ("Login", "LoginResponse")
    std::string ns;          // its namespace
    std::vector<PartValue> parts;
    bool fault = false;
    HRESULT faultCode = S_OK;
    std::string faultString;

    const PartValue* part(std::string_view name) const noexcept;
};

// The HTTP body and its content type: text/xml, or multipart/related when
// some part carries attachments. Files to delete after sending are not its
// concern.
struct HttpBody {
    std::string contentType;
    std::string bytes;
};
HttpBody writeMessage(const Message& message);
// The same body as pieces, its attachment files left in them: the XML and
// the MIME framing are held, the files are read as the body is sent. A read
// error of a file while the boundary is chosen is returned.
struct OutgoingMessage {
    std::string contentType;
    OutgoingBody body;
};
HRESULT composeMessage(const Message& message, OutgoingMessage* out);

// The parts expected in the message whose body element has this local name;
// null when there is no such message.
using PartsOf = std::function<const std::vector<Part>*(std::string_view element)>;

// Reads a message of the given content type. The body element's children are
// matched to parts by local name with the types partsOf gives (unknown
// children are ignored); a fault is read whole. E_INVALIDARG for anything
// malformed: no envelope, a DTD, bad base64, a number out of range, an
// attachment reference that names no MIME part, references that together
// take more bytes than the attachment parts hold, broken MIME framing;
// E_NOTIMPL when partsOf knows no such element.
HRESULT readMessage(std::string_view contentType, std::string_view body, const PartsOf& partsOf, Message* message);
// The same for a body held in a file (a large request the listener kept on
// disk): only the XML is read into memory, at most maxXmlBytes of it (else
// E_INVALIDARG); attachments stay in the file.
HRESULT readMessageFile(std::string_view contentType, const std::string& path, std::size_t maxXmlBytes,
                        const PartsOf& partsOf, Message* message);
// The same for a body kept in files laid end to end (see openStoredBody).
HRESULT readMessageFiles(std::string_view contentType, const std::vector<std::string>& paths, bool givenAway,
                         std::size_t maxXmlBytes, const PartsOf& partsOf, Message* message);
// The same for a body held in files already open.
HRESULT readMessageStored(std::string_view contentType, SharedBody stored, std::size_t maxXmlBytes,
                          const PartsOf& partsOf, Message* message);

// Finds, as a multipart body arrives, where each attachment that declares
// a large length (Content-Length) begins and ends, so that its bytes can go
// to a file of their own. Only where files break depends on it: a cut in
// the wrong place (a body that lies about its lengths) leaves the body's
// bytes as they were, and its reader finds the parts as ever.
class AttachmentCutter {
public:
    struct Cut {
        std::uint64_t at;      // offset in the body
        bool opensAttachment;  // an attachment's bytes begin here, else end
    };
    // contentType: the body's; no cut in a body that is no multipart one.
    // Parts of at least minLength bytes are cut out, at most maxAttachments.
    AttachmentCutter(std::string_view contentType, std::uint64_t minLength, std::size_t maxAttachments);
    // Takes the body's next bytes and appends the cuts that fall in them, in order.
    void take(std::string_view bytes, std::vector<Cut>* cuts);
    // How many of the body's next bytes are the content of an attachment
    // being cut out (0 when none are).
    std::uint64_t cutContentLeft() const noexcept
    {
        return state_ == State::kContent && cutting_ ? contentLeft_ : 0;
    }
    // Takes n of those bytes without their being shown (at most
    // cutContentLeft()), appending the cut where they end.
    void passCutContent(std::uint64_t n, std::vector<Cut>* cuts);

private:
    enum class State { kDelimiter, kPartHead, kContent, kDone };
    void scanPending(std::vector<Cut>* cuts);
    void passContent(std::uint64_t n, std::vector<Cut>* cuts);
    std::string delimiter_;     // CRLF "--" boundary
    std::uint64_t minLength_;
    std::size_t attachmentsLeft_;
    State state_ = State::kDelimiter;
    std::string pending_;       // bytes looked through and not yet placed
    std::uint64_t pendingAt_ = 0;   // pending_'s first byte in the body (less the CRLF put before the body)
    std::uint64_t contentLeft_ = 0;
    bool cutting_ = false;      // the part's content is cut out
};

// Writes a body as it arrives into files laid end to end, each large
// attachment's bytes (as AttachmentCutter finds them) into a file of their
// own, so that its reader can take that file as it is rather than copy the
// bytes out. Where each file comes from is the owner's (nextFile).
class CutBodyWriter {
public:
    // An attachment this large gets a file of its own; at most this many do
    // (each is one more file open while the body is read).
    static constexpr std::uint64_t kOwnFileBytes = 1u << 20;
    static constexpr std::size_t kMaxOwnFiles = 8;

    // writeAhead: the disk starts on an attachment's file as it is written,
    // for a file that will be synced soon.
    CutBodyWriter(std::string_view contentType, bool writeAhead);
    virtual ~CutBodyWriter() = default;
    CutBodyWriter(const CutBodyWriter&) = delete;
    CutBodyWriter& operator=(const CutBodyWriter&) = delete;
    // Writes the body's next bytes, making files as it goes; false when one
    // cannot be made or the disk is full.
    bool append(std::string_view bytes);
    // How many of the body's next bytes go to the file of the attachment
    // being written (0 when none are): those may come through a pipe.
    std::uint64_t ownFileLeft() const noexcept { return cutter_.cutContentLeft(); }
    // Moves the body's next n bytes, which the pipe holds, into the
    // attachment's file without passing them through this process where
    // the file system lets it (n at most ownFileLeft()); false when the
    // disk is full or the pipe holds fewer.
    bool appendFromPipe(int pipe, std::uint64_t n);

protected:
    // An empty file for the body's next bytes, written until the next call
    // (its descriptor, still the owner's); -1 when none can be made.
    // ownFile: it is to hold one attachment's bytes and nothing else.
    virtual int nextFile(bool ownFile) = 0;

private:
    bool put(std::string_view bytes);
    void wroteOut(std::uint64_t n);
    bool startFile(bool ownFile);
    AttachmentCutter cutter_;
    std::vector<AttachmentCutter::Cut> cuts_;
    bool writeAhead_;
    int fd_ = -1;
    bool ownFile_ = false;
    std::uint64_t fileAt_ = 0;    // bytes in the file being written
    std::uint64_t written_ = 0;   // of the body
};

// ---- parts and VARIANTs --------------------------------------------------------------

// Where a file attachment that is to be removed after sending stands.
using FilesToDelete = std::vector<std::string>;

// The part's value from a VARIANT (by reference or not). Attachment lists
// take every attachment of the collection as a piece: byte arrays copied,
// files tried (an error opening one is returned as an HRESULT) and read
// only when the message is sent.
HRESULT partFromVariant(const Part& part, const VARIANT* value, PartValue* out, FilesToDelete* deleteAfter);
// A new VARIANT of the part's value: a byte array, VT_BSTR, VT_I4, VT_BOOL,
// or a received-attachments collection in VT_UNKNOWN.
HRESULT variantFromPart(const PartValue& part, VARIANT* out);
// A received collection whose attachments lie in a file, read from it when
// asked for.
HRESULT createReceivedFileAttachments(const SharedBody& body, const std::vector<FileSpan>& spans,
                                      ISoapReceivedAttachments** collection) noexcept;
// Stores value (owned by the caller, taken over) into the by-reference
// argument; E_INVALIDARG when the argument is not by reference,
// DISP_E_TYPEMISMATCH when the value does not fit it.
HRESULT storeByReference(VARIANT* argument, VARIANT* value);

// ---- helpers -------------------------------------------------------------------------

// Byte arrays as xsd:base64Binary: blanks and line ends inside the text are
// read through, as schema processors do.
inline std::string base64Encode(std::string_view bytes) { return plat::base64Encode(bytes); }
inline bool base64Decode(std::string_view text, std::string* bytes)
{
    return plat::base64Decode(text, bytes, plat::Base64Text::kSkipBlanks);
}
using plat::equalsIgnoringCase;
std::string utf8Of(BSTR text);
// A variant's text (VT_BSTR, by reference too); empty otherwise.
std::string textOfVariant(const VARIANT& v);
// Reads or writes a whole file; a Windows error as an HRESULT on failure.
HRESULT readWholeFile(const std::string& path, std::string* bytes);

} // namespace plat::soap::detail
