// platform/soap/soapinternal.h — what the toolkit's sources share: the model
// of a WSDL port, SOAP messages as values, their XML and MIME forms, and the
// conversions between message parts and VARIANTs.
#pragma once

#include "platform/asciitext.h"
#include "platform/base64.h"
#include "platform/soap/soapbody.h"
#include "platform/soap/soap.h"

#include <cstdint>
#include <functional>
#include <map>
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

struct AttachmentsElsewhere {
    SharedFile file;                 // the file a message was read from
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
    // read from a file leaves them there (the file, and attachmentSpans says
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
// The same for a body held in a file already open (which may have no name).
HRESULT readMessageOpened(std::string_view contentType, const SharedFile& file, std::size_t maxXmlBytes,
                          const PartsOf& partsOf, Message* message);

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
HRESULT createReceivedFileAttachments(const SharedFile& file, const std::vector<FileSpan>& spans,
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
