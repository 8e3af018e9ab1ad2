// platform/soap/tests/soapfuzzing.h — what the mutation tests and the
// libFuzzer programs of the toolkit's readers share: the ports of the shipped
// and test WSDLs, valid messages written by the toolkit's own writer, damage
// done to XML and MIME text, and one check per reader that reads an input and
// says what is wrong with the outcome (an empty text when nothing is).
//
// Inputs as the fuzzers and the kept findings hold them: a message is its
// content type, a line feed, then the body; a WSDL is its text; a base64
// text is itself.
#pragma once

#include "platform/soap/soapinternal.h"
#include "tests/support/fuzz_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace soapfuzz {

namespace sd = plat::soap::detail;

// Iterations of a mutation loop: QAN_FUZZ_ITERATIONS, or the fallback.
inline long fuzzIterations(long fallback)
{
    const char* text = std::getenv("QAN_FUZZ_ITERATIONS");
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : fallback;
}

inline std::string slurpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the seed to QAN_FUZZ_SEED_DIR, when set: a fuzzer's starting corpus.
inline void keepSeed(const std::string& name, std::string_view input)
{
    if (const char* folder = std::getenv("QAN_FUZZ_SEED_DIR"); folder && *folder)
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
            .write(input.data(), static_cast<std::streamsize>(input.size()));
}

struct WsdlFile {
    std::string path;
    const char* service;
    const char* port;
};

// The library's and the cache's WSDLs and the toy service's.
inline const std::vector<WsdlFile>& wsdlFiles()
{
    static const std::vector<WsdlFile> files = {
        {std::string(QAN_SOURCE_DIR) + "/resources/soap/QANLibrary.wsdl", "QANLibrary", "QanLibrarySoapServerSoapPort"},
        {std::string(QAN_SOURCE_DIR) + "/resources/soap/QANCache.wsdl", "QANCache", "QanCacheSoapServerSoapPort"},
        {std::string(QAN_SOURCE_DIR) + "/platform/soap/tests/data/Toy.wsdl", "Toy", "ToySoapPort"},
    };
    return files;
}

// The ports of those WSDLs, and the parts of every message they name by the
// body element's local name ("Login", "LoginResponse").
struct Ports {
    std::vector<sd::PortModel> models;
    std::map<std::string, const std::vector<sd::Part>*, std::less<>> messages;

    Ports()
    {
        for (const WsdlFile& file : wsdlFiles()) {
            sd::PortModel model;
            if (FAILED(sd::readWsdl(slurpFile(file.path), file.service, file.port, &model))) {
                std::fprintf(stderr, "cannot read %s\n", file.path.c_str());
                std::abort();
            }
            models.push_back(std::move(model));
        }
        for (const sd::PortModel& model : models)
            for (const sd::Operation& op : model.operations) {
                messages.emplace(op.name, &op.input);
                messages.emplace(op.name + "Response", &op.output);
            }
    }
    sd::PartsOf partsOf() const
    {
        return [this](std::string_view element) -> const std::vector<sd::Part>* {
            const auto found = messages.find(element);
            return found == messages.end() ? nullptr : found->second;
        };
    }
};

inline const Ports& ports()
{
    static const Ports all;
    return all;
}

// A value of each part type that exercises its form: bytes with a MIME
// delimiter and XML in them, text to escape, a negative number, attachments
// with an empty one.
inline sd::PartValue sampleValue(const sd::Part& part, bool nilBytes)
{
    sd::PartValue value{part.name, part.type, false, {}, {}, {}, {}};
    switch (part.type) {
    case sd::PartType::kBytes:
        value.nil = nilBytes;
        if (!nilBytes)
            value.text = std::string("\0\1\2\r\n--x<a>&\xFF", 14);
        break;
    case sd::PartType::kString: value.text = "a < b & \"c\"\r\n"; break;
    case sd::PartType::kInt: value.text = "-17"; break;
    case sd::PartType::kBool: value.text = "true"; break;
    case sd::PartType::kAttachments: value.attachments = {"one", std::string("\r\n--\0", 5), ""}; break;
    }
    return value;
}

// A message as an input: content type, line feed, body.
inline std::string messageInput(const sd::HttpBody& body) { return body.contentType + "\n" + body.bytes; }

// Valid messages of every operation of the ports, asked and answered, and a
// fault: written by the toolkit's own writer.
inline std::vector<std::string> messageSeeds(bool requestsOnly = false, std::string_view onlyNs = {})
{
    std::vector<std::string> seeds;
    bool nil = false;
    for (const sd::PortModel& model : ports().models) {
        if (!onlyNs.empty() && model.namespaceUri != onlyNs)
            continue;
        for (const sd::Operation& op : model.operations) {
            for (int answered = 0; answered < (requestsOnly ? 1 : 2); ++answered) {
                sd::Message message;
                message.operation = answered ? op.name + "Response" : op.name;
                message.ns = model.namespaceUri;
                for (const sd::Part& part : answered ? op.output : op.input)
                    message.parts.push_back(sampleValue(part, nil = !nil));
                seeds.push_back(messageInput(sd::writeMessage(message)));
            }
        }
    }
    if (!requestsOnly) {
        sd::Message fault;
        fault.fault = true;
        fault.faultCode = static_cast<HRESULT>(0x80040E14u);
        fault.faultString = "The call <failed> & stopped";
        seeds.push_back(messageInput(sd::writeMessage(fault)));
    }
    return seeds;
}

// Pieces that steer the readers of XML, MIME and base64 text.
inline const std::vector<std::string>& damagePieces()
{
    static const std::vector<std::string> pieces = {
        "<", ">", "</", "/>", "&", "&amp;", "&#0;", "&#xD800;", "&#x10FFFF;", "\"", "=", ":", "<![CDATA[x]]>",
        "<!-- c -->", "<?p i?>", "<!DOCTYPE d [<!ENTITY e \"eeeeeeee\">]>", "&e;", " xsi:nil=\"true\"",
        " xsi:nil=\"1\"", " xmlns=\"\"", " xmlns:m=\"urn:other\"", "<Attachment>cid:part0@qan.soap</Attachment>",
        "cid:", "cid:part9@qan.soap", "2147483647", "-2147483648", "2147483648", "+", "0x80004005", "0x00000000",
        "<soap:Header/>", "<a><b/></a>", "QUJD", "QQ==", "=", "====", " ", "\r\n", "\r\n\r\n", "--", "\r\n--",
        "Content-ID: <part0@qan.soap>\r\n", "Content-ID: <root@qan.soap>\r\n", "Content-Type: text/xml\r\n",
        std::string(1, '\0'), "\xC3\x28", "\xEF\xBB\xBF", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        "<message name=\"M\"><part name=\"P\" type=\"xsd:int\"/></message>", "<part name=\"\" type=\"x:y\"/>",
        " parameterOrder=\"\"", " parameterOrder=\"A A\"", "tns:", "<soap:address location=\"\"/>",
        "<operation name=\"Login\"><input message=\"tns:M\"/><output message=\"tns:M\"/></operation>",
    };
    return pieces;
}

// One to four changes to the text: a bit flipped, a byte set, a cut, a slice
// taken out or repeated elsewhere, a piece put in (extra: pieces of this
// input, such as its MIME delimiter).
inline void damage(std::string& text, std::mt19937& random, const std::vector<std::string>& extra = {})
{
    auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(random) : 0; };
    const std::vector<std::string>& pieces = damagePieces();
    for (int changes = 1 + static_cast<int>(pick(4)); changes > 0; --changes) {
        const std::size_t at = pick(text.size() + 1);
        switch (pick(7)) {
        case 0:
            if (!text.empty())
                text[at % text.size()] ^= static_cast<char>(1u << pick(8));
            break;
        case 1:
            if (!text.empty())
                text[at % text.size()] = static_cast<char>(random());
            break;
        case 2: text.resize(at); break;
        case 3: text.erase(at, 1 + pick(32)); break;
        case 4: text.insert(pick(text.size() + 1), text.substr(at, 1 + pick(64))); break;
        default: {
            const std::size_t n = pick(pieces.size() + extra.size());
            text.insert(at, n < pieces.size() ? pieces[n] : extra[n - pieces.size()]);
        }
        }
    }
}

// The MIME delimiters of a message input, as pieces to damage it with.
inline std::vector<std::string> delimitersOf(std::string_view input)
{
    const std::size_t at = input.find("boundary=\"");
    if (at == std::string_view::npos)
        return {};
    const std::string_view rest = input.substr(at + 10);
    const std::string boundary(rest.substr(0, rest.find('"')));
    return {"\r\n--" + boundary + "\r\n", "\r\n--" + boundary + "--", "\r\n--" + boundary + "\r\n\r\n"};
}

inline std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Every part read becomes a VARIANT.
inline std::string checkParts(const sd::Message& message, std::size_t bodySize)
{
    std::size_t attached = 0;
    for (const sd::PartValue& part : message.parts) {
        for (const std::string& a : part.attachments)
            attached += a.size();
        plat::Variant value;
        if (const HRESULT hr = sd::variantFromPart(part, &value); FAILED(hr))
            return "part " + part.name + " read but not made a VARIANT: " + hex(hr);
    }
    if (attached > bodySize)
        return "attachments read hold more bytes than the body";
    return {};
}

// A message input's content type and body.
struct MessageInput {
    std::string_view contentType;
    std::string_view body;
    explicit MessageInput(std::string_view input)
    {
        const std::size_t eol = input.find('\n');
        if (eol != std::string_view::npos)
            contentType = input.substr(0, eol);
        body = eol == std::string_view::npos ? input : input.substr(eol + 1);
    }
};

// A folder of this process for the bodies the listener would keep on disk.
inline std::string keptBodyFolder()
{
    static const qantest::FuzzFolder folder("soapfuzz-kept");
    return folder.path.string();
}

// The body kept as the listener keeps it, in files laid end to end cut where
// its attachments open and end, reads as it reads from memory: the same
// answer, parts and attachment bytes.
inline std::string checkKeptBody(std::string_view contentType, std::string_view body,
                                 const std::vector<sd::AttachmentCutter::Cut>& cuts, HRESULT inMemory,
                                 const sd::Message& read)
{
    if (keptBodyFolder().empty() || body.empty())
        return {};
    std::vector<std::string> paths;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? static_cast<std::size_t>(cuts[i].at) : body.size();
        if (to <= from)
            continue;
        paths.push_back(keptBodyFolder() + "/part" + std::to_string(paths.size()));
        std::ofstream(paths.back(), std::ios::binary).write(body.data() + from, static_cast<std::streamsize>(to - from));
        from = to;
    }
    sd::Message kept;
    const HRESULT hr = sd::readMessageFiles(contentType, paths, false, static_cast<std::size_t>(INT32_MAX),
                                            ports().partsOf(), &kept);
    for (const std::string& path : paths)
        std::remove(path.c_str());
    if (hr != inMemory)
        return "kept on disk it reads " + hex(hr) + ", in memory " + hex(inMemory);
    if (FAILED(hr))
        return {};
    if (kept.fault != read.fault || kept.operation != read.operation || kept.parts.size() != read.parts.size())
        return "kept on disk it reads another message";
    for (std::size_t i = 0; i < kept.parts.size(); ++i) {
        const sd::PartValue &k = kept.parts[i], &m = read.parts[i];
        if (k.name != m.name || k.text != m.text || k.nil != m.nil)
            return "kept on disk part " + m.name + " reads otherwise";
        std::vector<std::string> attachments = k.attachments;
        for (const sd::FileSpan& span : k.attachmentSpans)
            attachments.emplace_back(span.offset <= body.size() ? body.substr(span.offset, span.length) : "");
        if (attachments != m.attachments)
            return "kept on disk part " + m.name + " has other attachments";
    }
    return {};
}

// Reads a message input with the parts of every port: refused only with
// E_INVALIDARG or E_NOTIMPL; a fault carries a failure code; every part read
// becomes a VARIANT and the attachments read never outgrow the body.
inline std::string checkMessage(std::string_view input)
{
    const auto [contentType, body] = MessageInput(input);
    // Where the listener would cut the body into files, taken in two
    // pieces: inside it, in order, an attachment opened and ended by turns.
    sd::AttachmentCutter cutter(contentType, 0, 8);
    std::vector<sd::AttachmentCutter::Cut> cuts;
    cutter.take(body.substr(0, body.size() / 3), &cuts);
    cutter.take(body.substr(body.size() / 3), &cuts);
    for (std::size_t i = 0; i < cuts.size(); ++i)
        if (cuts[i].at > body.size() || (i > 0 && cuts[i].at < cuts[i - 1].at) || cuts[i].opensAttachment != (i % 2 == 0))
            return "a cut out of place at " + std::to_string(cuts[i].at);
    sd::Message message;
    const HRESULT hr = sd::readMessage(contentType, body, ports().partsOf(), &message);
    if (const std::string wrong = checkKeptBody(contentType, body, cuts, hr, message); !wrong.empty())
        return wrong;
    if (FAILED(hr))
        return hr == E_INVALIDARG || hr == E_NOTIMPL ? std::string() : "refused with " + hex(hr);
    if (message.fault)
        return SUCCEEDED(message.faultCode) ? "a fault read as success" : std::string();
    return checkParts(message, body.size());
}

// Reads the WSDL text for every known service and port: refused only with
// SOAP_E_BADWSDL; a port read has operations whose parts all have names and
// whose parameter order names only their parts; its address rewritten reads
// back with the new address and the same operations.
inline std::string checkWsdl(std::string_view text)
{
    constexpr std::string_view kAddress = "https://127.0.0.1:1/Moved";
    for (const WsdlFile& file : wsdlFiles()) {
        sd::PortModel model;
        const HRESULT read = sd::readWsdl(text, file.service, file.port, &model);
        std::string rewritten;
        const HRESULT rewrite = sd::rewriteWsdlAddress(text, file.service, kAddress, &rewritten);
        if (read != S_OK && read != plat::soap::SOAP_E_BADWSDL)
            return "read refused with " + hex(read);
        if (rewrite != S_OK && rewrite != plat::soap::SOAP_E_BADWSDL)
            return "rewrite refused with " + hex(rewrite);
        if (FAILED(read))
            continue;
        if (model.operations.empty() || model.address.empty())
            return "a port without operations or address read";
        for (const sd::Operation& op : model.operations) {
            for (const std::vector<sd::Part>* parts : {&op.input, &op.output})
                for (const sd::Part& part : *parts)
                    if (part.name.empty())
                        return "a part without name in " + op.name;
            for (const std::string& name : op.parameterOrder)
                if (!op.inputPart(name) && !op.outputPart(name))
                    return "parameter " + name + " of " + op.name + " is no part";
        }
        sd::PortModel moved;
        if (FAILED(rewrite) || FAILED(sd::readWsdl(rewritten, file.service, file.port, &moved)))
            return "the rewritten WSDL of a port read cannot be read";
        if (moved.address != kAddress || moved.operations.size() != model.operations.size())
            return "the rewritten WSDL reads otherwise";
    }
    return {};
}

// Decodes the text; what is decoded encodes to as many symbols as the text
// has, which decode to the same bytes.
inline std::string checkBase64(std::string_view text)
{
    std::string bytes;
    if (!sd::base64Decode(text, &bytes))
        return {};
    std::size_t symbols = 0;
    for (char c : text)
        symbols += c != ' ' && c != '\t' && c != '\r' && c != '\n';
    const std::string again = sd::base64Encode(bytes);
    std::string back;
    if (again.size() != symbols || !sd::base64Decode(again, &back) || back != bytes)
        return "decoded bytes do not encode back";
    return {};
}

// The text as a value of every part type becomes a VARIANT or is refused
// with E_INVALIDARG.
inline std::string checkPartValues(std::string_view text)
{
    for (sd::PartType type : {sd::PartType::kBytes, sd::PartType::kString, sd::PartType::kInt, sd::PartType::kBool,
                              sd::PartType::kAttachments}) {
        sd::PartValue value{"P", type, text.empty(), std::string(text), {std::string(text)}, {}, {}};
        plat::Variant v;
        if (const HRESULT hr = sd::variantFromPart(value, &v); FAILED(hr) && hr != E_INVALIDARG)
            return "a part value refused with " + hex(hr);
    }
    return {};
}

} // namespace soapfuzz
