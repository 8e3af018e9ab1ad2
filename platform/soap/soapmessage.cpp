// platform/soap/soapmessage.cpp — SOAP messages in their XML and MIME forms.
//
// An envelope holds one body element named after the operation (or its
// answer), in the service's namespace, with one unqualified child per part.
// Byte arrays travel as base64 (xsi:nil for a byte array without array),
// attachment lists as <Attachment>cid:…</Attachment> children naming the MIME
// parts of a multipart/related message. Incoming text is parsed by libxml2
// without network access, entity substitution or DTDs.
#include "platform/soap/soapinternal.h"

#include "platform/entropy.h"
#include "platform/file.h"
#include "platform/keptfiles.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <unordered_map>

namespace plat::soap::detail {

namespace {

constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view s) noexcept
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

void appendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

// ---- the XML form --------------------------------------------------------------------

std::string contentId(std::size_t index) { return "part" + std::to_string(index) + "@qan.soap"; }

std::size_t attachmentsIn(const PartValue& part)
{
    return part.elsewhere.pieces.empty() ? part.attachments.size() : part.elsewhere.pieces.size();
}

std::string envelopeXml(const Message& message, std::size_t* attachmentCount)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope xmlns:soap=\"";
    xml += kEnvelopeNs;
    xml += "\" xmlns:xsi=\"";
    xml += kXsiNs;
    xml += "\"><soap:Body>";
    if (message.fault) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(message.faultCode));
        xml += "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>";
        appendEscaped(xml, message.faultString);
        xml += "</faultstring><detail><q:hresult xmlns:q=\"";
        xml += kFaultNs;
        xml += "\">";
        xml += code;
        xml += "</q:hresult></detail></soap:Fault></soap:Body></soap:Envelope>\n";
        return xml;
    }
    xml += "<m:";
    xml += message.operation;
    xml += " xmlns:m=\"";
    appendEscaped(xml, message.ns);
    xml += "\">";
    std::size_t next = 0;
    for (const PartValue& part : message.parts) {
        xml += '<';
        xml += part.name;
        if (part.type == PartType::kBytes && part.nil) {
            xml += " xsi:nil=\"true\"/>";
            continue;
        }
        xml += '>';
        switch (part.type) {
        case PartType::kBytes: xml += base64Encode(part.text); break;
        case PartType::kAttachments:
            for (std::size_t i = 0; i < attachmentsIn(part); ++i)
                xml += "<Attachment>cid:" + contentId(next++) + "</Attachment>";
            break;
        default: appendEscaped(xml, part.text);
        }
        xml += "</";
        xml += part.name;
        xml += '>';
    }
    xml += "</m:";
    xml += message.operation;
    xml += "></soap:Body></soap:Envelope>\n";
    *attachmentCount = next;
    return xml;
}

// 128 bits from the system's random source (*unpredictable), else from a
// generator of this thread.
std::string newBoundary(bool* unpredictable)
{
    unsigned long long bits[2] = {};
    *unpredictable = fillRandomBytes(bits, sizeof bits);
    if (!*unpredictable) {
        static thread_local std::mt19937_64 random{std::random_device{}()};
        bits[0] = random();
        bits[1] = random();
    }
    char text[48];
    std::snprintf(text, sizeof text, "qan-soap-%016llx%016llx", bits[0], bits[1]);
    return text;
}

// ---- the MIME form -------------------------------------------------------------------

// A parameter of a header value ("boundary", "start"), unquoted; empty when absent.
std::string headerParameter(std::string_view value, std::string_view name)
{
    std::size_t at = 0;
    while ((at = value.find(';', at)) != std::string_view::npos) {
        std::string_view rest = trimmed(value.substr(at + 1));
        ++at;
        if (!startsWithIgnoringCase(rest, name) || rest.size() <= name.size() || trimmed(rest.substr(name.size())).empty())
            continue;
        rest = trimmed(rest.substr(name.size()));
        if (rest.front() != '=')
            continue;
        rest = trimmed(rest.substr(1));
        if (!rest.empty() && rest.front() == '"') {
            const std::size_t end = rest.find('"', 1);
            return end == std::string_view::npos ? std::string() : std::string(rest.substr(1, end - 1));
        }
        return std::string(rest.substr(0, rest.find(';')));
    }
    return {};
}

std::string withoutAngles(std::string_view id)
{
    id = trimmed(id);
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = id.substr(1, id.size() - 2);
    return std::string(id);
}

// The bytes of a message body, in memory or in a file; a file is read a
// block at a time, so that a large body is never held whole.
class ByteSource {
public:
    static constexpr std::uint64_t npos = UINT64_MAX;
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // The bytes [offset, offset + length) cut to the end; false on a read error.
    virtual bool read(std::uint64_t offset, std::size_t length, std::string* out) const = 0;
    // Where needle first starts at or after from; npos when nowhere (or on a read error).
    virtual std::uint64_t find(std::string_view needle, std::uint64_t from) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::size_t length, std::string* out) const override
    {
        *out = offset < bytes_.size() ? std::string(bytes_.substr(offset, length)) : std::string();
        return true;
    }
    std::uint64_t find(std::string_view needle, std::uint64_t from) const override
    {
        const std::size_t at = from <= bytes_.size() ? bytes_.find(needle, from) : std::string_view::npos;
        return at == std::string_view::npos ? npos : at;
    }

private:
    std::string_view bytes_;
};

class FileSource final : public ByteSource {
public:
    static constexpr std::size_t kBlock = 1u << 20;
    static constexpr std::size_t kFirstLook = 4096;
    explicit FileSource(SharedBody body) : body_(std::move(body)), size_(body_->size()) {}
    const SharedBody& body() const { return body_; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t length, std::string* out) const override
    {
        out->clear();
        if (offset >= size_)
            return true;
        out->resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset)));
        std::size_t done = 0;
        return body_->forEachFile({offset, out->size()}, [&](int fd, std::uint64_t from, std::uint64_t n) {
            for (std::uint64_t got = 0; got < n;) {
                const ssize_t r = ::pread(fd, out->data() + done, static_cast<std::size_t>(n - got),
                                          static_cast<off_t>(from + got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    return false;
                got += static_cast<std::uint64_t>(r);
                done += static_cast<std::size_t>(r);
            }
            return true;
        });
    }
    std::uint64_t find(std::string_view needle, std::uint64_t from) const override
    {
        // The first look is short and each next one twice as long, up to a
        // block: what is found a few bytes on costs those bytes, not a
        // block, so a message of many small parts is read about once.
        std::string window;
        std::size_t block = kFirstLook;
        while (from < size_) {
            // Looks overlap by the needle's length less one, so that no
            // occurrence falls between two of them.
            if (!read(from, block + needle.size() - 1, &window))
                return npos;
            const std::size_t at = window.find(needle);
            if (at != std::string::npos)
                return from + at;
            if (window.size() < block + needle.size() - 1)
                return npos;
            from += block;
            block = std::min(2 * block, kBlock);
        }
        return npos;
    }

private:
    SharedBody body_;
    std::uint64_t size_ = 0;
};

constexpr std::size_t kMaxPartHeaderBytes = 16384;
constexpr std::size_t kFirstPartHeaderLook = 1024;
constexpr std::size_t kMaxTransportPadding = 256;
constexpr std::uint64_t kNoLength = UINT64_MAX;

// Calls each(name, value) for every line of a part's headers; false when a
// line is no header.
template <class Each>
bool forEachHeader(std::string_view headers, Each each)
{
    while (!headers.empty()) {
        const std::size_t eol = headers.find("\r\n");
        const std::string_view line = headers.substr(0, eol);
        headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        each(trimmed(line.substr(0, colon)), line.substr(colon + 1));
    }
    return true;
}

// A Content-Length value; kNoLength when it is no plain number.
std::uint64_t lengthValue(std::string_view value)
{
    const std::string_view digits = trimmed(value);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? n : kNoLength;
}

struct MimeParts {
    std::string root;
    std::unordered_map<std::string, FileSpan> byId;
    // Bytes of the attachment parts not yet handed to a part: references may
    // repeat a MIME part, but never take more bytes than the message carries.
    std::uint64_t unclaimed = 0;
};

HRESULT readMultipart(std::string_view contentType, const ByteSource& body, std::size_t maxRootBytes, MimeParts* out)
{
    const std::string boundary = headerParameter(contentType, "boundary");
    const std::string start = withoutAngles(headerParameter(contentType, "start"));
    if (boundary.empty() || boundary.size() > 200)
        return E_INVALIDARG;
    const std::string delimiter = "--" + boundary;
    const std::string nextDelimiter = "\r\n" + delimiter;
    std::string window;
    if (!body.read(0, delimiter.size(), &window))
        return E_INVALIDARG;
    const bool atStart = window == delimiter;
    std::uint64_t at = atStart ? 0 : body.find(nextDelimiter, 0);
    if (at == ByteSource::npos)
        return E_INVALIDARG;
    at += atStart ? delimiter.size() : nextDelimiter.size();
    bool first = true;
    for (;;) {
        if (!body.read(at, kMaxTransportPadding + 2, &window))
            return E_INVALIDARG;
        if (std::string_view(window).substr(0, 2) == "--")
            break;   // the close delimiter
        std::size_t padding = 0;
        while (padding < window.size() && (window[padding] == ' ' || window[padding] == '\t'))
            ++padding;
        if (std::string_view(window).substr(padding, 2) != "\r\n")
            return E_INVALIDARG;
        at += padding + 2;
        // The part's headers come first: a length among them that ends the
        // part just before a delimiter saves looking through its content for
        // the delimiter (megabytes, for a file).
        std::string id;
        std::uint64_t contentStart;
        std::uint64_t declaredLength = ByteSource::npos;
        // Headers are short: the most they may take is read only when the
        // first look holds no end of them.
        if (!body.read(at, kFirstPartHeaderLook, &window))
            return E_INVALIDARG;
        std::size_t headersEnd = std::string::npos;
        if (std::string_view(window).substr(0, 2) == "\r\n") {
            contentStart = at + 2;   // a part without headers
        } else {
            headersEnd = window.find("\r\n\r\n");
            if (headersEnd == std::string::npos && window.size() == kFirstPartHeaderLook) {
                if (!body.read(at, kMaxPartHeaderBytes, &window))
                    return E_INVALIDARG;
                headersEnd = window.find("\r\n\r\n");
            }
            if (headersEnd == std::string::npos)
                return E_INVALIDARG;
            const bool headersRead = forEachHeader(std::string_view(window).substr(0, headersEnd),
                                                   [&](std::string_view name, std::string_view value) {
                if (equalsIgnoringCase(name, "Content-ID"))
                    id = withoutAngles(value);
                else if (equalsIgnoringCase(name, "Content-Length"))
                    declaredLength = lengthValue(value);
            });
            if (!headersRead)
                return E_INVALIDARG;
            contentStart = at + headersEnd + 4;
        }
        std::uint64_t contentEnd = ByteSource::npos;
        if (declaredLength != ByteSource::npos && declaredLength <= body.size() &&
            contentStart <= body.size() - declaredLength &&
            body.read(contentStart + declaredLength, nextDelimiter.size(), &window) && window == nextDelimiter)
            contentEnd = contentStart + declaredLength;
        else
            contentEnd = body.find(nextDelimiter, at);
        if (contentEnd == ByteSource::npos || contentStart > contentEnd ||
            (headersEnd != std::string::npos && at + headersEnd > contentEnd))
            return E_INVALIDARG;
        if (out->byId.size() == kMaxAttachments + 1)
            return E_INVALIDARG;
        const FileSpan span{contentStart, contentEnd - contentStart};
        if ((first && start.empty()) || (!start.empty() && id == start)) {
            if (span.length > maxRootBytes || !body.read(span.offset, static_cast<std::size_t>(span.length), &out->root))
                return E_INVALIDARG;
        } else if (id.empty() || !out->byId.emplace(id, span).second) {
            return E_INVALIDARG;   // an attachment must be named, once
        } else {
            out->unclaimed += span.length;
        }
        first = false;
        at = contentEnd + nextDelimiter.size();
    }
    return out->root.empty() ? E_INVALIDARG : S_OK;
}

} // namespace

AttachmentCutter::AttachmentCutter(std::string_view contentType, std::uint64_t minLength, std::size_t maxAttachments)
    : minLength_(minLength), attachmentsLeft_(maxAttachments)
{
    const std::string_view mediaType = trimmed(contentType.substr(0, contentType.find(';')));
    const std::string boundary = headerParameter(contentType, "boundary");
    if (!equalsIgnoringCase(mediaType, "multipart/related") || boundary.empty() || boundary.size() > 200 ||
        maxAttachments == 0) {
        state_ = State::kDone;
        return;
    }
    delimiter_ = "\r\n--" + boundary;
    pending_ = "\r\n";   // a body may begin with its first delimiter
}

void AttachmentCutter::take(std::string_view bytes, std::vector<Cut>* cuts)
{
    while (!bytes.empty() && state_ != State::kDone) {
        if (state_ != State::kContent) {
            pending_.append(bytes);
            scanPending(cuts);
            return;
        }
        // Content of a declared length is passed over without a look.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(contentLeft_, bytes.size()));
        passContent(n, cuts);
        bytes.remove_prefix(n);
    }
}

void AttachmentCutter::passCutContent(std::uint64_t n, std::vector<Cut>* cuts)
{
    passContent(std::min(n, cutContentLeft()), cuts);
}

void AttachmentCutter::passContent(std::uint64_t n, std::vector<Cut>* cuts)
{
    contentLeft_ -= n;
    pendingAt_ += n;
    if (contentLeft_ == 0) {
        if (cutting_)
            cuts->push_back({pendingAt_ - 2, false});
        state_ = State::kDelimiter;
    }
}

void AttachmentCutter::scanPending(std::vector<Cut>* cuts)
{
    // What is looked through is passed over in place and taken out of the
    // bytes once, on the way out: taking it out part by part would move the
    // rest of a block of many small parts once for each of them.
    std::string_view pending = pending_;
    struct TakeOut {
        std::string& bytes;
        const std::string_view& rest;
        ~TakeOut() { bytes.erase(0, bytes.size() - rest.size()); }
    } takeOut{pending_, pending};
    const auto drop = [&](std::size_t n) {
        pending.remove_prefix(n);
        pendingAt_ += n;
    };
    for (;;) {
        switch (state_) {
        case State::kDelimiter: {
            const std::size_t found = pending.find(delimiter_);
            if (found == std::string::npos) {
                drop(pending.size() - std::min(pending.size(), delimiter_.size() - 1));
                return;
            }
            drop(found + delimiter_.size());
            state_ = State::kPartHead;
            break;
        }
        case State::kPartHead: {
            // As the reader takes it: padding, CRLF, the headers (or none), CRLF.
            if (pending.size() < 2)
                return;
            if (pending.compare(0, 2, "--") == 0) {
                state_ = State::kDone;   // the close delimiter
                break;
            }
            const std::size_t padding = pending.find_first_not_of(" \t");
            if (padding == std::string::npos || padding + 2 > pending.size()) {
                if (pending.size() > kMaxTransportPadding + 2)
                    state_ = State::kDone;
                else
                    return;
                break;
            }
            if (padding > kMaxTransportPadding || pending.compare(padding, 2, "\r\n") != 0) {
                state_ = State::kDone;
                break;
            }
            const std::size_t head = padding + 2;
            if (pending.size() < head + 2)
                return;
            std::size_t contentStart = head + 2;
            std::uint64_t length = kNoLength;
            if (pending.compare(head, 2, "\r\n") != 0) {
                const std::size_t end = pending.find("\r\n\r\n", head);
                if (end == std::string::npos) {
                    if (pending.size() - head > kMaxPartHeaderBytes)
                        state_ = State::kDone;
                    return;
                }
                forEachHeader(pending.substr(head, end - head),
                              [&](std::string_view name, std::string_view value) {
                                  if (equalsIgnoringCase(name, "Content-Length"))
                                      length = lengthValue(value);
                              });
                contentStart = end + 4;
            }
            drop(contentStart);
            if (length == kNoLength) {
                state_ = State::kDelimiter;   // its end is where its delimiter is
                break;
            }
            cutting_ = length >= minLength_ && attachmentsLeft_ > 0;
            if (cutting_) {
                --attachmentsLeft_;
                cuts->push_back({pendingAt_ - 2, true});
            }
            contentLeft_ = length;
            state_ = State::kContent;
            break;
        }
        case State::kContent: {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(contentLeft_, pending.size()));
            drop(n);
            contentLeft_ -= n;
            if (contentLeft_ > 0)
                return;
            if (cutting_)
                cuts->push_back({pendingAt_ - 2, false});
            state_ = State::kDelimiter;
            break;
        }
        case State::kDone:
            pending = {};
            return;
        }
    }
}

CutBodyWriter::CutBodyWriter(std::string_view contentType, bool writeAhead)
    : cutter_(contentType, kOwnFileBytes, kMaxOwnFiles), writeAhead_(writeAhead)
{
}

bool CutBodyWriter::append(std::string_view bytes)
{
    if (fd_ < 0 && !startFile(false))
        return false;
    cuts_.clear();
    cutter_.take(bytes, &cuts_);
    for (const AttachmentCutter::Cut& cut : cuts_) {
        // Each cut falls in these bytes, after the one before.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(cut.at - std::min(cut.at, written_), bytes.size()));
        if (!put(bytes.substr(0, n)) || !startFile(cut.opensAttachment))
            return false;
        bytes.remove_prefix(n);
    }
    return put(bytes);
}

bool CutBodyWriter::put(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    if (writeAll(fd_, bytes) != 0)
        return false;
    wroteOut(bytes.size());
    return true;
}

bool CutBodyWriter::appendFromPipe(int pipe, std::uint64_t n)
{
    if (n == 0)
        return true;
    if (fd_ < 0 || !ownFile_ || n > ownFileLeft())
        return false;
    std::uint64_t left = n;
    bool spliced = true;
    while (left > 0) {
        ssize_t moved = 0;
        if (spliced) {
            moved = ::splice(pipe, nullptr, fd_, nullptr, static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)),
                             SPLICE_F_MOVE);
            if (moved < 0 && errno == EINVAL) {
                spliced = false;   // a file system that takes no splice: the bytes pass through here
                continue;
            }
        } else {
            static thread_local char buffer[1u << 16];
            moved = ::read(pipe, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer)));
            if (moved > 0 && writeAll(fd_, std::string_view(buffer, static_cast<std::size_t>(moved))) != 0)
                return false;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        wroteOut(static_cast<std::uint64_t>(moved));
        left -= static_cast<std::uint64_t>(moved);
    }
    cuts_.clear();
    cutter_.passCutContent(n, &cuts_);
    // The attachment's bytes end with these, or later.
    return cuts_.empty() || startFile(false);
}

void CutBodyWriter::wroteOut(std::uint64_t n)
{
    // The disk starts on the file now, so that the sync that keeps it finds
    // its bytes mostly written.
    if (ownFile_ && writeAhead_)
        ::sync_file_range(fd_, static_cast<off64_t>(fileAt_), static_cast<off64_t>(n), SYNC_FILE_RANGE_WRITE);
    fileAt_ += n;
    written_ += n;
}

bool CutBodyWriter::startFile(bool ownFile)
{
    fd_ = nextFile(ownFile);
    ownFile_ = ownFile;
    fileAt_ = 0;
    return fd_ >= 0;
}

namespace {

// ---- reading XML ------------------------------------------------------------------------

struct XmlDocument {
    xmlDocPtr doc = nullptr;
    ~XmlDocument() { xmlFreeDoc(doc); }
};

// The most attributes (namespace declarations among them) one element of a
// message may carry: a call or an answer needs a handful.
constexpr std::size_t kMaxAttributesPerElement = 128;

// The most elements, comments, processing instructions and CDATA sections a
// message may hold. A call's parts are a few elements each, a list of
// attachments one for each file it sends; but every node of the parsed tree
// costs the parser some 150 bytes and more, so that a message of 32 MiB made
// of empty elements would take gigabytes of a worker before any login is
// known.
constexpr std::size_t kMaxNodes = 100000;

// Whether the text would make a tree the parser should not be given: a start
// tag carrying more than kMaxAttributesPerElement attributes (the parser adds
// each attribute to its element by walking those before it, so that tens of
// thousands on one element, a megabyte of text, would keep a worker for
// seconds and a message's worth of them for hours), or more than kMaxNodes
// nodes. Such a text is refused before it is parsed. A quoted value may hold
// any character.
bool makesTooLargeATree(std::string_view xml)
{
    const auto skipPast = [&](std::size_t from, std::string_view end) {
        const std::size_t at = xml.find(end, from);
        return at == std::string_view::npos ? xml.size() : at + end.size();
    };
    std::size_t nodes = 0;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("</")) {
            i += 2;   // an end tag: no node, no attributes
            continue;
        }
        if (++nodes > kMaxNodes)
            return true;
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i += 2;   // a declaration: no attributes
        } else {
            std::size_t count = 0;
            char quote = 0;
            for (++i; i < xml.size(); ++i) {
                const char c = xml[i];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++count > kMaxAttributesPerElement)
                        return true;
                } else if (c == '>') {
                    break;
                }
            }
        }
    }
    return false;
}

bool isElement(xmlNodePtr node, std::string_view name, std::string_view ns)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE || name != reinterpret_cast<const char*>(node->name))
        return false;
    const char* href = node->ns && node->ns->href ? reinterpret_cast<const char*>(node->ns->href) : "";
    return ns == href;
}

xmlNodePtr firstElement(xmlNodePtr node)
{
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return child;
    return nullptr;
}

xmlNodePtr nextElement(xmlNodePtr node)
{
    for (xmlNodePtr sibling = node->next; sibling; sibling = sibling->next)
        if (sibling->type == XML_ELEMENT_NODE)
            return sibling;
    return nullptr;
}

std::string textContent(xmlNodePtr node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

bool isNil(xmlNodePtr node)
{
    xmlChar* nil = xmlGetNsProp(node, BAD_CAST "nil", BAD_CAST std::string(kXsiNs).c_str());
    const bool result = nil && (std::string_view(reinterpret_cast<const char*>(nil)) == "true" ||
                                std::string_view(reinterpret_cast<const char*>(nil)) == "1");
    xmlFree(nil);
    return result;
}

HRESULT readFault(xmlNodePtr fault, Message* message)
{
    message->fault = true;
    message->faultCode = E_FAIL;
    for (xmlNodePtr child = firstElement(fault); child; child = nextElement(child)) {
        const std::string_view name = reinterpret_cast<const char*>(child->name);
        if (name == "faultstring") {
            message->faultString = textContent(child);
        } else if (name == "detail") {
            for (xmlNodePtr item = firstElement(child); item; item = nextElement(item)) {
                if (!isElement(item, "hresult", kFaultNs))
                    continue;
                const std::string text(trimmed(textContent(item)));
                unsigned value = 0;
                std::string_view digits = text;
                if (digits.starts_with("0x") || digits.starts_with("0X"))
                    digits.remove_prefix(2);
                const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
                // Only a failure code counts: a fault never reads as success.
                if (ec == std::errc() && end == digits.data() + digits.size() && FAILED(static_cast<HRESULT>(value)))
                    message->faultCode = static_cast<HRESULT>(value);
            }
        }
    }
    return S_OK;
}

// Attachments are copied out of body, or left in it when it is a file.
HRESULT readPart(xmlNodePtr node, const Part& part, MimeParts& mime, const ByteSource& body, const FileSource* file,
                 PartValue* value)
{
    value->name = part.name;
    value->type = part.type;
    switch (part.type) {
    case PartType::kBytes:
        if (isNil(node)) {
            value->nil = true;
            return S_OK;
        }
        return base64Decode(textContent(node), &value->text) ? S_OK : E_INVALIDARG;
    case PartType::kAttachments:
        for (xmlNodePtr item = firstElement(node); item; item = nextElement(item)) {
            std::string reference(trimmed(textContent(item)));
            if (!startsWithIgnoringCase(reference, "cid:"))
                return E_INVALIDARG;
            const auto found = mime.byId.find(reference.substr(4));
            if (found == mime.byId.end() || value->attachments.size() + value->attachmentSpans.size() == kMaxAttachments ||
                found->second.length > mime.unclaimed)
                return E_INVALIDARG;
            mime.unclaimed -= found->second.length;
            if (file != nullptr) {
                value->elsewhere.body = file->body();
                value->attachmentSpans.push_back(found->second);
                continue;
            }
            std::string bytes;
            body.read(found->second.offset, static_cast<std::size_t>(found->second.length), &bytes);
            value->attachments.push_back(std::move(bytes));
        }
        return S_OK;
    case PartType::kInt: {
        const std::string content = textContent(node);
        const std::string_view text = trimmed(content);
        std::int32_t number = 0;
        const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
        const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), number);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return E_INVALIDARG;
        value->text = std::to_string(number);
        return S_OK;
    }
    case PartType::kBool: {
        const std::string content = textContent(node);
        const std::string_view text = trimmed(content);
        if (text != "true" && text != "false" && text != "1" && text != "0")
            return E_INVALIDARG;
        value->text = (text == "true" || text == "1") ? "true" : "false";
        return S_OK;
    }
    case PartType::kString: value->text = textContent(node); return S_OK;
    }
    return E_INVALIDARG;
}

} // namespace

// ---- public to the toolkit ------------------------------------------------------------

const Part* Operation::inputPart(std::string_view wanted) const noexcept
{
    for (const Part& p : input)
        if (p.name == wanted)
            return &p;
    return nullptr;
}

const Part* Operation::outputPart(std::string_view wanted) const noexcept
{
    for (const Part& p : output)
        if (p.name == wanted)
            return &p;
    return nullptr;
}

const Operation* PortModel::find(std::string_view wanted) const noexcept
{
    for (const Operation& op : operations)
        if (equalsIgnoringCase(op.name, wanted))
            return &op;
    return nullptr;
}

const PartValue* Message::part(std::string_view wanted) const noexcept
{
    for (const PartValue& p : parts)
        if (p.name == wanted)
            return &p;
    return nullptr;
}

namespace {

// Whether needle occurs in the file piece; read a block at a time into one
// buffer, blocks overlapping by the needle's length less one. False with
// *failed set on a read error.
bool fileHolds(BodyPiece piece, std::string_view needle, std::string& buffer, bool* failed)
{
    constexpr std::size_t kScanBlock = 1u << 20;
    if (!openPieceFile(piece)) {
        *failed = true;
        return false;
    }
    // A small file is read whole, into a buffer of its size.
    const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(kScanBlock, piece.length));
    if (buffer.size() < block + needle.size())
        buffer.resize(block + needle.size());
    std::size_t kept = 0;   // the tail of the last block, moved to the front
    for (std::uint64_t at = 0; at < piece.length;) {
        std::size_t got = 0;
        if (!readPieceBytes(piece, at, buffer.data() + kept, block, &got) || got == 0) {
            *failed = true;
            return false;
        }
        at += got;
        const std::string_view window(buffer.data(), kept + got);
        if (window.find(needle) != std::string_view::npos)
            return true;
        kept = std::min(window.size(), needle.size() - 1);
        std::memmove(buffer.data(), window.data() + window.size() - kept, kept);
    }
    return false;
}

} // namespace

HRESULT composeMessage(const Message& message, OutgoingMessage* out)
{
    *out = OutgoingMessage();
    std::size_t count = 0;
    std::string xml = envelopeXml(message, &count);
    if (count == 0) {
        out->contentType = "text/xml; charset=utf-8";
        out->body.append(xml);
        return S_OK;
    }

    // A boundary that occurs in no part. Files are looked through only when
    // the boundary could be guessed: one of 128 unpredictable bits occurs in
    // no file by chance, nor by design, and reading a large file through
    // once more costs as much as sending it.
    std::string boundary;
    std::string scan;
    do {
        bool unpredictable = false;
        boundary = newBoundary(&unpredictable);
        bool clash = xml.find(boundary) != std::string::npos;
        bool failed = false;
        for (const PartValue& part : message.parts) {
            for (const std::string& a : part.attachments)
                clash = clash || (part.elsewhere.pieces.empty() && a.find(boundary) != std::string::npos);
            for (const BodyPiece& piece : part.elsewhere.pieces)
                clash = clash || (piece.inFile() ? !unpredictable && fileHolds(piece, boundary, scan, &failed)
                                                 : piece.bytes.find(boundary) != std::string::npos);
        }
        if (failed)
            return hresult(0x8007001E);   // ERROR_READ_FAULT
        if (!clash)
            break;
    } while (true);

    out->contentType = "multipart/related; type=\"text/xml\"; start=\"<root@qan.soap>\"; boundary=\"" + boundary + "\"";
    OutgoingBody& body = out->body;
    body.append("--" + boundary + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
                "Content-ID: <root@qan.soap>\r\n\r\n");
    body.append(xml);
    xml = std::string();
    std::size_t index = 0;
    // Each attachment's length goes with it, so that the reader finds its
    // end without looking through it.
    const auto partHead = [&](std::uint64_t length) {
        body.append("\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Transfer-Encoding: binary\r\nContent-ID: <" + contentId(index++) + ">\r\n"
                    "Content-Length: " + std::to_string(length) + "\r\n\r\n");
    };
    for (const PartValue& part : message.parts) {
        if (part.elsewhere.pieces.empty()) {
            for (const std::string& a : part.attachments) {
                partHead(a.size());
                body.append(a);
            }
            continue;
        }
        for (const BodyPiece& piece : part.elsewhere.pieces) {
            partHead(piece.inFile() ? piece.length : piece.bytes.size());
            if (piece.file)
                body.appendFile(piece.file, piece.offset, piece.length);
            else if (!piece.path.empty())
                body.appendNamedFile(piece.path, piece.length);
            else
                body.append(piece.bytes);
        }
    }
    body.append("\r\n--" + boundary + "--\r\n");
    return S_OK;
}

HttpBody writeMessage(const Message& message)
{
    OutgoingMessage composed;
    HttpBody body;
    if (SUCCEEDED(composeMessage(message, &composed)) && composed.body.joined(&body.bytes))
        body.contentType = std::move(composed.contentType);
    else
        body.bytes.clear();
    return body;
}

namespace {

// body is the file, or (file null) the bytes inMemory.
HRESULT readMessageFrom(std::string_view contentType, const ByteSource& body, const FileSource* file,
                        std::string_view inMemory, std::size_t maxXmlBytes,
                        const PartsOf& partsOf, Message* message)
{
    *message = Message();
    MimeParts mime;
    std::string_view xml = inMemory;
    std::string xmlRead;
    const std::string_view mediaType = trimmed(contentType.substr(0, contentType.find(';')));
    if (equalsIgnoringCase(mediaType, "multipart/related")) {
        if (const HRESULT hr = readMultipart(contentType, body, maxXmlBytes, &mime); FAILED(hr))
            return hr;
        xml = mime.root;
    } else if (!mediaType.empty() && !equalsIgnoringCase(mediaType, "text/xml") &&
               !equalsIgnoringCase(mediaType, "application/soap+xml")) {
        return E_INVALIDARG;
    } else if (file != nullptr) {
        if (body.size() > maxXmlBytes || !body.read(0, static_cast<std::size_t>(body.size()), &xmlRead))
            return E_INVALIDARG;
        xml = xmlRead;
    }
    if (xml.empty() || xml.size() > static_cast<std::size_t>(INT32_MAX))
        return E_INVALIDARG;

    if (makesTooLargeATree(xml))
        return E_INVALIDARG;
    XmlDocument document;
    document.doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "message.xml", nullptr, kParseOptions);
    // SOAP messages carry no document type declaration.
    if (document.doc == nullptr || document.doc->intSubset || document.doc->extSubset)
        return E_INVALIDARG;
    xmlNodePtr envelope = xmlDocGetRootElement(document.doc);
    if (!isElement(envelope, "Envelope", kEnvelopeNs))
        return E_INVALIDARG;
    xmlNodePtr bodyNode = firstElement(envelope);
    if (isElement(bodyNode, "Header", kEnvelopeNs))
        bodyNode = nextElement(bodyNode);
    if (!isElement(bodyNode, "Body", kEnvelopeNs))
        return E_INVALIDARG;
    xmlNodePtr element = firstElement(bodyNode);
    if (element == nullptr)
        return E_INVALIDARG;
    if (isElement(element, "Fault", kEnvelopeNs))
        return readFault(element, message);

    message->operation = reinterpret_cast<const char*>(element->name);
    message->ns = element->ns && element->ns->href ? reinterpret_cast<const char*>(element->ns->href) : "";
    const std::vector<Part>* parts = partsOf(message->operation);
    if (parts == nullptr)
        return E_NOTIMPL;
    for (xmlNodePtr child = firstElement(element); child; child = nextElement(child)) {
        const std::string_view name = reinterpret_cast<const char*>(child->name);
        for (const Part& part : *parts) {
            if (part.name != name || message->part(name))
                continue;
            PartValue value;
            if (const HRESULT hr = readPart(child, part, mime, body, file, &value); FAILED(hr))
                return hr;
            message->parts.push_back(std::move(value));
        }
    }
    return S_OK;
}

} // namespace

HRESULT readMessage(std::string_view contentType, std::string_view body, const PartsOf& partsOf, Message* message)
{
    return readMessageFrom(contentType, MemorySource(body), nullptr, body, static_cast<std::size_t>(INT32_MAX),
                           partsOf, message);
}

HRESULT readMessageFile(std::string_view contentType, const std::string& path, std::size_t maxXmlBytes,
                        const PartsOf& partsOf, Message* message)
{
    return readMessageFiles(contentType, {path}, false, maxXmlBytes, partsOf, message);
}

HRESULT readMessageFiles(std::string_view contentType, const std::vector<std::string>& paths, bool givenAway,
                         std::size_t maxXmlBytes, const PartsOf& partsOf, Message* message)
{
    SharedBody stored;
    if (FAILED(openStoredBody(paths, givenAway, &stored))) {
        *message = Message();
        return E_INVALIDARG;
    }
    const FileSource body(std::move(stored));
    return readMessageFrom(contentType, body, &body, {}, maxXmlBytes, partsOf, message);
}

HRESULT readMessageStored(std::string_view contentType, SharedBody stored, std::size_t maxXmlBytes,
                          const PartsOf& partsOf, Message* message)
{
    if (!stored) {
        *message = Message();
        return E_INVALIDARG;
    }
    const FileSource body(std::move(stored));
    return readMessageFrom(contentType, body, &body, {}, maxXmlBytes, partsOf, message);
}

// ---- bodies kept on disk --------------------------------------------------------------------

namespace {

// Gives the open file of no name at fd the name target, whole at once.
bool nameOpenFile(int fd, const std::string& target, bool replace)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST || !replace)
        return false;
    // A file there is replaced by a rename, from a name beside it.
    static std::atomic<std::uint32_t> counter{0};
    const std::string beside =
        target + ".qan-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, beside.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (::rename(beside.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(beside.c_str());
    return false;
}

} // namespace

StoredBody::StoredBody(std::vector<BodyFile> files) noexcept : files_(std::move(files))
{
    for (BodyFile& f : files_) {
        f.start = size_;
        size_ += f.length;
    }
}

bool StoredBody::giveAway(const FileSpan& span, const std::string& target, bool replace)
{
    const std::lock_guard<std::mutex> held(lock_);
    for (BodyFile& f : files_) {
        if (f.start != span.offset || f.length != span.length || (f.path.empty() && !f.nameless))
            continue;
        // Where the target cannot be replaced atomically (another file
        // system, a folder in the way), the caller copies as before.
        if (f.nameless) {
            if (!nameOpenFile(f.file->fd(), target, replace))
                return false;
            f.nameless = false;
            ::fchmod(f.file->fd(), freshFileMode());
            return true;
        }
        const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
        if (::renameat2(AT_FDCWD, f.path.c_str(), AT_FDCWD, target.c_str(), flags) != 0)
            return false;
        f.path.clear();
        ::fchmod(f.file->fd(), freshFileMode());
        return true;
    }
    return false;
}

HRESULT openStoredBody(const std::vector<std::string>& paths, bool givenAway, SharedBody* body)
{
    std::vector<BodyFile> files;
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return E_INVALIDARG;
        BodyFile& f = files.emplace_back();
        f.file = std::make_shared<const OpenedFile>(fd);
        f.length = f.file->size();
        if (givenAway)
            f.path = path;
    }
    *body = std::make_shared<StoredBody>(std::move(files));
    return S_OK;
}

SharedBody storedBodyOfNameless(std::vector<SharedFile> files)
{
    std::vector<BodyFile> body(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        body[i].length = files[i]->size();
        body[i].file = std::move(files[i]);
        body[i].nameless = true;
    }
    return std::make_shared<StoredBody>(std::move(body));
}

// ---- bodies as they go out ----------------------------------------------------------------

OpenedFile::~OpenedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint64_t OpenedFile::size() const noexcept
{
    struct stat status{};
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

bool openPieceFile(BodyPiece& piece)
{
    return piece.file || (!piece.path.empty() && SUCCEEDED(openFileForReading(piece.path, &piece.file)));
}

void closePieceFile(BodyPiece& piece)
{
    if (!piece.path.empty())
        piece.file.reset();
}

bool readPieceBytes(const BodyPiece& piece, std::uint64_t at, char* buffer, std::size_t size, std::size_t* got)
{
    *got = 0;
    if (at >= piece.size())
        return true;
    if (!piece.file && !piece.path.empty())
        return false;   // not opened
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, piece.size() - at));
    if (!piece.file) {
        std::memcpy(buffer, piece.bytes.data() + at, size);
        *got = size;
        return true;
    }
    for (;;) {
        const ssize_t n = ::pread(piece.file->fd(), buffer, size, static_cast<off_t>(piece.offset + at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;   // an error, or the file is shorter than it was
        *got = static_cast<std::size_t>(n);
        return true;
    }
}

std::uint64_t OutgoingBody::size() const noexcept
{
    std::uint64_t total = 0;
    for (const BodyPiece& piece : pieces)
        total += piece.size();
    return total;
}

void OutgoingBody::append(std::string_view bytes)
{
    if (pieces.empty() || pieces.back().inFile())
        pieces.emplace_back();
    pieces.back().bytes.append(bytes);
}

void OutgoingBody::appendFile(SharedFile file, std::uint64_t offset, std::uint64_t length)
{
    if (length == 0)
        return;
    BodyPiece piece;
    piece.file = std::move(file);
    piece.offset = offset;
    piece.length = length;
    pieces.push_back(std::move(piece));
}

void OutgoingBody::appendNamedFile(const std::string& path, std::uint64_t length)
{
    if (length == 0)
        return;
    BodyPiece piece;
    piece.path = path;
    piece.length = length;
    pieces.push_back(std::move(piece));
}

bool OutgoingBody::joined(std::string* out) const
{
    out->clear();
    out->reserve(static_cast<std::size_t>(size()));
    for (BodyPiece piece : pieces) {
        if (!piece.inFile()) {
            out->append(piece.bytes);
            continue;
        }
        if (!openPieceFile(piece))
            return false;
        const std::size_t start = out->size();
        out->resize(start + static_cast<std::size_t>(piece.length));
        for (std::uint64_t at = 0; at < piece.length;) {
            std::size_t got = 0;
            if (!readPieceBytes(piece, at, out->data() + start + at, static_cast<std::size_t>(piece.length - at), &got) ||
                got == 0)
                return false;
            at += got;
        }
    }
    return true;
}

} // namespace plat::soap::detail
