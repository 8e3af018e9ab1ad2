// platform/xml/xmldom.h — the XML parser document the XML plug-ins work on:
// a reference-counted document of elements, attributes, text and processing
// instructions, with loading, parse errors and saving. libxml2 stays behind
// this header.
//
// Outside XML is read as hostile: nothing is fetched from the network, no
// external entity or DTD is loaded, entity references are never expanded
// (their text reads as "&name;"), XInclude elements stay plain elements, and
// whatever the parser is asked to open from outside the document is refused
// unless it lies inside the load's job folder.
//
// Texts are UTF-8, the system's own 8-bit strings.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class XmlDocument;

// Node kinds, numbered as the parser interfaces number them.
enum class XmlNodeType : int {
    kOther = 0,
    kElement = 1,
    kAttribute = 2,
    kText = 3,
    kCData = 4,
    kEntityReference = 5,
    kProcessingInstruction = 7,
    kComment = 8,
    kDocument = 9,
    kDocumentType = 10,
};

// Where and why a load failed; line and position are 1-based.
struct XmlParseError {
    int code = 0;           // 0: no error
    long line = 0;
    long linePos = 0;
    std::string reason;
};

// One node of a document. A handle holds a reference to its document, so a
// node never outlives the tree it lives in; a null handle answers empty.
class QAN_EXPORT XmlNode {
public:
    XmlNode() = default;
    XmlNode(const XmlNode& other);
    XmlNode(XmlNode&& other) noexcept;
    XmlNode& operator=(XmlNode other) noexcept;
    ~XmlNode();

    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }
    // Tells nodes apart (a key of tables kept beside the tree).
    const void* identity() const { return node_; }
    XmlDocument* document() const { return document_; }

    XmlNodeType type() const;
    // Element and attribute names, a processing instruction's target, "#text".
    std::string name() const;
    // The text of a text node, an attribute's value, a processing
    // instruction's data; "&name;" for an entity reference.
    std::string value() const;
    // All text below the node in document order.
    std::string text() const;

    XmlNode firstChild() const;
    XmlNode nextSibling() const;
    XmlNode parent() const;
    std::vector<XmlNode> childNodes() const;
    // The element children only, in document order.
    std::vector<XmlNode> childElements() const;
    // The direct text children joined in document order; nullopt when the
    // element has none.
    std::optional<std::string> directText() const;

    // Attributes of an element. Names compare as written unless ignoreCase
    // (ASCII letters folded).
    std::optional<std::string> attribute(std::string_view name, bool ignoreCase = false) const;
    // The attribute's declared type in the document's DTD: "entity",
    // "entities", "id", "idref", "idrefs", "nmtoken", "nmtokens",
    // "notation", "enumeration"; empty for text or an undeclared attribute.
    std::string attributeDataType(std::string_view name, bool ignoreCase = false) const;
    std::vector<std::pair<std::string, std::string>> attributes() const;
    // False when the node is no element, the name is no XML name or XML
    // cannot carry the value (xmlCanCarry).
    bool setAttribute(std::string_view name, std::string_view value) const;
    // True when an attribute of that name went.
    bool removeAttribute(std::string_view name) const;

    // False when this is no element, the child belongs to another document
    // or would become its own ancestor.
    bool appendChild(const XmlNode& child) const;
    // Takes a direct child out of the tree; handles to it stay valid until
    // the document goes. False when it is no child of this node.
    bool removeChild(const XmlNode& child) const;

private:
    friend class XmlDocument;
    XmlNode(XmlDocument* document, void* node);
    XmlDocument* document_ = nullptr;
    void* node_ = nullptr;
};

// Options of one load.
struct XmlLoadOptions {
    // The only folder from which the parser may read anything besides the
    // document itself (a style sheet's imports); empty: nothing.
    std::string jobFolder;
    // Documents larger than this are refused unread.
    std::size_t maxBytes = std::size_t(1) << 30;
    // Text nodes of white space only between elements are dropped unless
    // kept here.
    bool preserveWhiteSpace = false;
};

// The document. Created with one reference; every holder that keeps it adds
// one and gives it back with Release. Only IUnknown's interface id is known.
class QAN_EXPORT XmlDocument final : public IUnknown {
public:
    static XmlDocument* create();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    ULONG refCount() const { return refs_.load(); }

    // Replaces the content with the file's or the text's; on failure the
    // document is empty and parseError() says why.
    bool load(const std::string& path, const XmlLoadOptions& options = {});
    bool loadXml(std::string_view text, const XmlLoadOptions& options = {});
    const XmlParseError& parseError() const { return error_; }
    // Checks the document against the DTD of the file (read with the
    // loader confined to the file's folder), or against its own internal
    // subset when no file is named; nothing else is loaded. False with the
    // first problem in reason.
    bool validate(const std::string& dtdFile, std::string* reason) const;

    XmlNode createElement(std::string_view name);   // null for a name that is no XML name
    // Null for text or data that XML cannot carry (xmlCanCarry): what the
    // document holds always saves as a document that loads back the same.
    XmlNode createTextNode(std::string_view text);
    XmlNode createProcessingInstruction(std::string_view target, std::string_view data);
    // Appends a processing instruction or comment, or the element that
    // becomes the document element (false when there is one).
    bool appendChild(const XmlNode& child);
    bool setDocumentElement(const XmlNode& element);
    XmlNode documentElement() const;
    XmlNode firstChild() const;

    // The SYSTEM identifier of the entity of that name declared in the
    // document type (never loaded).
    std::optional<std::string> entitySystemId(std::string_view name) const;

    // Writes the document as it stands, without an XML declaration of its
    // own (a processing instruction "xml" in the tree is written as it is),
    // in UTF-8. False when the file cannot be written.
    bool save(const std::string& path) const;
    std::string xml() const;

    struct Impl;

private:
    XmlDocument();
    ~XmlDocument();
    friend class XmlNode;
    std::atomic<ULONG> refs_{1};
    Impl* impl_;
    XmlParseError error_;
};

// A counted reference held for a scope.
class XmlDocumentRef {
public:
    XmlDocumentRef() = default;
    // Takes over a reference the caller already holds.
    static XmlDocumentRef adopt(XmlDocument* document)
    {
        XmlDocumentRef r;
        r.document_ = document;
        return r;
    }
    XmlDocumentRef(const XmlDocumentRef&) = delete;
    XmlDocumentRef& operator=(const XmlDocumentRef&) = delete;
    XmlDocumentRef(XmlDocumentRef&& other) noexcept : document_(std::exchange(other.document_, nullptr)) {}
    ~XmlDocumentRef()
    {
        if (document_)
            document_->Release();
    }
    XmlDocument* get() const { return document_; }
    XmlDocument* operator->() const { return document_; }
    explicit operator bool() const { return document_ != nullptr; }
    // A further reference for a callee that releases it.
    XmlDocument* share() const
    {
        if (document_)
            document_->AddRef();
        return document_;
    }

private:
    XmlDocument* document_ = nullptr;
};

// The canonical path of the file the URL names when it lies inside one of
// the folders (never a network address); empty otherwise.
QAN_EXPORT std::string xmlPathInsideFolders(const std::string& url, const std::vector<std::string>& folders);

// Whether the text is an XML name (an element or attribute name).
QAN_EXPORT bool xmlIsName(std::string_view name);

// Whether XML 1.0 can carry the text as attribute value or character data:
// UTF-8 throughout, and no character outside XML's Char production (the
// control characters but tab, line feed and carriage return; U+FFFE,
// U+FFFF), which no escape can stand for either. False gives the offset of
// the first byte that is not carried.
QAN_EXPORT bool xmlCanCarry(std::string_view text, std::size_t* firstBad = nullptr);

// Runs the callback with libxml2's external loader confined to the folder on
// this thread: every entity, DTD or document the parser (or libxslt) asks
// for outside it, or by a network address, is refused. Used by loads and by
// the transform.
class QAN_EXPORT XmlConfinement {
public:
    explicit XmlConfinement(std::string folder);
    explicit XmlConfinement(std::vector<std::string> folders);
    ~XmlConfinement();
    XmlConfinement(const XmlConfinement&) = delete;
    XmlConfinement& operator=(const XmlConfinement&) = delete;
    // The files the loader refused while this confinement stood.
    const std::vector<std::string>& refused() const { return refused_; }

private:
    std::vector<std::string> previous_;
    bool previousActive_ = false;
    std::vector<std::string> refused_;
    std::vector<std::string>* previousRefused_ = nullptr;
};

} // namespace plat
