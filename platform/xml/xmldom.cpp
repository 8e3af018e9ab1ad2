// platform/xml/xmldom.cpp — the parser document over libxml2's tree.
//
// Nodes are never freed while the document lives: a node taken out of the
// tree, or made and never placed, is kept aside and freed with the
// document, and a load keeps the tree it replaces. A handle to a node thus
// stays valid as long as it holds its reference to the document.

#include "platform/xml/xmldom.h"
#include "platform/xml/xmlconfine_internal.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unordered_set>

namespace fs = std::filesystem;

namespace plat {

namespace {

// No network, no entity substitution, no DTD or XInclude loading; the
// parser's own messages are kept out of the process's standard error.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

const xmlChar* xc(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

std::string str(const xmlChar* s)
{
    // Null becomes an empty string, so optional libxml2 fields such as an absent content or name
    // can be passed without a test.
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// Only A to Z change, whatever the locale: 'Q' minus 'A' is 16, plus 'a' gives 'q'. Bytes of
// multi-byte characters pass through as they are.
char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Sizes are compared first, which also keeps the loop inside both views. With ignoreCase, "ID"
// equals "id", but letters outside ASCII still have to match byte for byte.
bool sameName(std::string_view a, std::string_view b, bool ignoreCase)
{
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

// The name as written, with its prefix.
std::string qualifiedName(const xmlChar* name, const xmlNs* ns)
{
    std::string out;
    // A default namespace has no prefix, so its elements get the bare name.
    if (ns && ns->prefix)
        out = str(ns->prefix) + ":";
    return out + str(name);
}

// An attribute's value from its children: text as it stands, an entity
// reference as "&name;" (never expanded).
std::string attributeValue(const xmlAttr* attr)
{
    std::string out;
    // The parser splits a value such as "x&foo;y" into text "x", a reference named foo and text
    // "y"; joining the three gives back "x&foo;y".
    for (const xmlNode* c = attr->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE)
            out += str(c->content);
        else if (c->type == XML_ENTITY_REF_NODE)
            out += "&" + str(c->name) + ";";
    }
    return out;
}

// Matching goes by the prefixed name, so "id" does not find "x:id". The type test comes first
// because the properties field holds an attribute list only on elements.
xmlAttr* findAttribute(const xmlNode* node, std::string_view name, bool ignoreCase)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttr* a = node->properties; a; a = a->next)
        if (sameName(qualifiedName(a->name, a->ns), name, ignoreCase))
            return a;
    return nullptr;
}

// Walks the subtree in document order. For <a>x<b>y</b><!--z-->&e;</a> it yields "xy&e;": comments
// and processing instructions add nothing, and a reference is written out instead of descending
// into its declaration.
void appendText(const xmlNode* node, std::string& out)
{
    for (const xmlNode* c = node->children; c; c = c->next) {
        switch (c->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: out += str(c->content); break;
        case XML_ENTITY_REF_NODE: out += "&" + str(c->name) + ";"; break;
        case XML_ELEMENT_NODE: appendText(c, out); break;
        default: break;
        }
    }
}

// Links the child last under the parent. xmlAddChild would merge adjacent
// text nodes and free the one handed in, which a handle may still name.
void linkLast(xmlNode* parent, xmlNode* child)
{
    // The child must already be out of any sibling list. Its links are overwritten here and former
    // neighbours are not repaired, which is why callers unlink first.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

} // namespace

bool xmlIsName(std::string_view name)
{
    // The check below reads a C string and would stop at an embedded NUL, judging only the part
    // before it, so such names are refused here.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    const std::string copy(name);
    // Zero is libxml2's answer for a valid name; the second argument forbids surrounding blanks. A
    // colon is allowed, so "p:item" passes.
    return xmlValidateName(xc(copy.c_str()), 0) == 0;
}

// Decodes the text one character at a time and checks each code point. On failure firstBad
// receives the byte offset of the character's lead byte, not of the byte that broke it: "a", 0x01,
// "b" gives 1. On success firstBad is left untouched, and empty text passes.
bool xmlCanCarry(std::string_view text, std::size_t* firstBad)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A length of 0 marks a byte that cannot start a character: a stray continuation byte, C0
        // and C1 (which could only begin overlong forms), or F5 and above.
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        }
        // The length test comes before any continuation byte is read, so a character cut off at
        // the end of the text fails without reading past it.
        bool ok = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC. By the test below, E0 80 80 decodes to 0 and fails as overlong, and F4 90 80
            // 80 decodes to 0x110000 and fails as too large.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not
        // UTF-8; the rest must be XML characters.
        ok = ok && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
             (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
              (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000);
        if (!ok) {
            if (firstBad)
                *firstBad = i;
            return false;
        }
        i += length;
    }
    return true;
}

// ---- The document -----------------------------------------------------------------------------

struct XmlDocument::Impl {
    // The current tree. It starts as an empty document, and failed loads that discard the old tree
    // put an empty one here too.
    xmlDocPtr doc = nullptr;
    std::vector<xmlDocPtr> retired;            // trees replaced by a load
    // A node stays listed after it is placed in a tree; its parent pointer, not its presence here,
    // tells whether it is loose. Being a set, it holds a node once however often it is removed.
    std::unordered_set<xmlNode*> aside;         // nodes out of the tree

    Impl() { doc = xmlNewDoc(xc("1.0")); }
    ~Impl()
    {
        // Loose nodes go before the trees, since libxml2 looks at a node's document while freeing
        // it, to tell which strings belong to the document's dictionary.
        freeAside();
        if (doc)
            xmlFreeDoc(doc);
        for (xmlDocPtr d : retired)
            xmlFreeDoc(d);
    }
    // Nodes kept aside that hang in no tree are freed with their subtrees;
    // those placed since are freed with their tree.
    void freeAside()
    {
        // Roots are collected before anything is freed. Freeing one takes its subtree along, and
        // that subtree may hold other listed nodes whose parent pointer could then no longer be
        // read.
        std::vector<xmlNode*> roots;
        for (xmlNode* n : aside)
            if (!n->parent)
                roots.push_back(n);
        for (xmlNode* n : roots)
            xmlFreeNode(n);
        aside.clear();
    }
    // Handles may still name nodes of the tree a load replaces, so it is
    // kept, and so are the nodes kept aside, until the document goes.
    void replace(xmlDocPtr next)
    {
        retired.push_back(doc);
        doc = next;
    }
};

XmlDocument* XmlDocument::create()
{
    // Done before the document exists, so that the confined loader is in place by the time
    // anything is parsed.
    xmlInstallConfinedLoader();
    return new XmlDocument();
}

XmlDocument::XmlDocument() : impl_(new Impl) {}

XmlDocument::~XmlDocument()
{
    delete impl_;
}

// Only IUnknown is answered. The reference is added on behalf of the caller, who has to release
// it; for other interfaces the out pointer is set to null.
HRESULT XmlDocument::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG XmlDocument::AddRef()
{
    return ++refs_;
}

ULONG XmlDocument::Release()
{
    // The count is kept in a local because refs_ goes away with the object.
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

namespace {

std::string errorReason(const xmlError* e)
{
    // The parser's messages end in a newline, which is trimmed; the fixed sentence serves when the
    // parser left no message.
    std::string reason = e && e->message ? e->message : "the document is not well-formed XML";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

} // namespace

// Parses into a new tree and swaps it in. Text that is too large or not well-formed leaves an
// empty document, not the earlier tree, and error_ tells why. Nodes from before a swap stay
// readable but can no longer be placed in the document, because their doc differs from the current
// one.
bool XmlDocument::loadXml(std::string_view text, const XmlLoadOptions& options)
{
    error_ = {};
    // The second limit exists because xmlCtxtReadMemory takes its length as an int.
    if (text.size() > options.maxBytes || text.size() > static_cast<std::size_t>(INT_MAX)) {
        error_ = {1, 0, 0, "the document is larger than the parser accepts"};
        impl_->replace(xmlNewDoc(xc("1.0")));
        return false;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        error_ = {1, 0, 0, "out of memory"};
        return false;
    }
    xmlDocPtr parsed = nullptr;
    {
        // The confinement covers just the parse; leaving the block restores whatever confinement
        // stood on the thread before.
        XmlConfinement confined(options.jobFolder);
        parsed = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                   kParseOptions | (options.preserveWhiteSpace ? 0 : XML_PARSE_NOBLANKS));
    }
    if (!parsed || !context->wellFormed) {
        // The error belongs to the parser context, so it is copied out before the context is
        // freed.
        const xmlError* e = xmlCtxtGetLastError(context);
        // Never left at 0, because the return value below takes code 0 as success.
        error_.code = e && e->code ? e->code : 1;
        error_.line = e ? e->line : 0;
        // For parser errors libxml2 keeps the column in int2.
        error_.linePos = e ? e->int2 : 0;
        error_.reason = errorReason(e);
        if (parsed)
            xmlFreeDoc(parsed);
        parsed = xmlNewDoc(xc("1.0"));
    }
    xmlFreeParserCtxt(context);
    impl_->replace(parsed);
    return error_.code == 0;
}

// Checks the size before reading, so an oversized file is refused without allocating for it. Each
// failure here also replaces the tree with an empty one, so a caller who ignores the result does
// not go on with the former content.
bool XmlDocument::load(const std::string& path, const XmlLoadOptions& options)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || !fs::is_regular_file(path, error)) {
        error_ = {1, 0, 0, "the file cannot be read: " + path};
        impl_->replace(xmlNewDoc(xc("1.0")));
        return false;
    }
    if (size > options.maxBytes) {
        error_ = {1, 0, 0, "the document is larger than the parser accepts"};
        impl_->replace(xmlNewDoc(xc("1.0")));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file that became shorter since its size was taken gives a short read and counts as
    // unreadable, instead of being parsed with trailing zero bytes.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error_ = {1, 0, 0, "the file cannot be read: " + path};
        impl_->replace(xmlNewDoc(xc("1.0")));
        return false;
    }
    return loadXml(bytes, options);
}

namespace {

void collectValidityError(void* context, const char* format, ...)
{
    // Only the first message is kept; later ones are often consequences of it. Text beyond the
    // buffer is cut off by vsnprintf.
    auto* reason = static_cast<std::string*>(context);
    if (!reason || !reason->empty())
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *reason = text;
    while (!reason->empty() && (reason->back() == '\n' || reason->back() == ' '))
        reason->pop_back();
}

void ignoreValidityWarning(void*, const char*, ...) {}

} // namespace

// Validates against the given DTD file, or against the document's internal subset when dtdFile is
// empty. On success reason is cleared; on failure it holds the first problem found.
bool XmlDocument::validate(const std::string& dtdFile, std::string* reason) const
{
    std::string problem;
    xmlDtdPtr dtd = nullptr;
    bool ownDtd = false;
    if (!dtdFile.empty()) {
        // The DTD's own folder bounds what it may pull in, so the external entities it names have
        // to lie in that folder or below it.
        XmlConfinement confined(fs::path(dtdFile).parent_path().string());
        dtd = xmlParseDTD(nullptr, xc(dtdFile.c_str()));
        ownDtd = dtd != nullptr;
        if (!dtd)
            problem = "the DTD cannot be read: " + dtdFile;
    } else {
        // The internal subset belongs to the document. ownDtd stays false for it, so it is not
        // freed at the end.
        dtd = impl_->doc->intSubset;
        if (!dtd)
            problem = "the document declares no DTD";
    }
    bool valid = false;
    if (dtd) {
        xmlValidCtxtPtr context = xmlNewValidCtxt();
        if (context) {
            // libxml2 hands userData to the error callback as its first argument; this is how the
            // message reaches problem.
            context->userData = &problem;
            context->error = collectValidityError;
            context->warning = ignoreValidityWarning;
            valid = xmlValidateDtd(context, impl_->doc, dtd) == 1;
            xmlFreeValidCtxt(context);
        }
        if (!valid && problem.empty())
            problem = "the document is not valid";
    }
    if (ownDtd)
        xmlFreeDtd(dtd);
    if (reason)
        *reason = valid ? std::string() : problem;
    return valid;
}

// The new element belongs to the document but hangs nowhere until it is appended. An invalid name
// gives an empty handle. A prefix stays part of the name and is not bound to a namespace.
XmlNode XmlDocument::createElement(std::string_view name)
{
    if (!xmlIsName(name))
        return {};
    const std::string copy(name);
    xmlNode* node = xmlNewDocNode(impl_->doc, nullptr, xc(copy.c_str()), nullptr);
    if (!node)
        return {};
    // Registered at once, so an element that is never placed is still freed with the document.
    impl_->aside.insert(node);
    return XmlNode(this, node);
}

XmlNode XmlDocument::createTextNode(std::string_view text)
{
    // Text that XML cannot carry would be saved as a document no reader
    // takes back (or as something else than was given), so none is made.
    if (!xmlCanCarry(text))
        return {};
    xmlNode* node = xmlNewDocTextLen(impl_->doc, reinterpret_cast<const xmlChar*>(text.data()),
                                     static_cast<int>(text.size()));
    if (!node)
        return {};
    impl_->aside.insert(node);
    return XmlNode(this, node);
}

XmlNode XmlDocument::createProcessingInstruction(std::string_view target, std::string_view data)
{
    // "?>" would end the instruction early, and the rest of the data would be saved as markup.
    if (!xmlIsName(target) || data.find("?>") != std::string_view::npos || !xmlCanCarry(data))
        return {};
    const std::string t(target), d(data);
    xmlNode* node = xmlNewDocPI(impl_->doc, xc(t.c_str()), xc(d.c_str()));
    if (!node)
        return {};
    impl_->aside.insert(node);
    return XmlNode(this, node);
}

// Adds at the top level, where only one element may stand. A second element is refused, as are
// text and CDATA; comments and processing instructions are accepted. A node created before the
// last load is refused as well, since it belongs to the earlier tree.
bool XmlDocument::appendChild(const XmlNode& child)
{
    auto* node = static_cast<xmlNode*>(child.node_);
    if (!node || child.document_ != this || node->doc != impl_->doc)
        return false;
    switch (node->type) {
    case XML_ELEMENT_NODE:
        if (xmlDocGetRootElement(impl_->doc))
            return false;
        break;
    case XML_PI_NODE:
    case XML_COMMENT_NODE: break;
    default: return false;
    }
    if (node->parent)
        xmlUnlinkNode(node);
    // The cast works because libxml2's document and node structures begin with the same link
    // fields.
    linkLast(reinterpret_cast<xmlNode*>(impl_->doc), node);
    return true;
}

bool XmlDocument::setDocumentElement(const XmlNode& element)
{
    auto* node = static_cast<xmlNode*>(element.node_);
    if (!node || element.document_ != this || node->doc != impl_->doc || node->type != XML_ELEMENT_NODE)
        return false;
    if (node->parent)
        xmlUnlinkNode(node);
    // The new root takes the old one's place among the top-level nodes. The old one comes back
    // unlinked, and it is kept aside because handles may still name it.
    if (xmlNode* old = xmlDocSetRootElement(impl_->doc, node)) {
        impl_->aside.insert(old);
    }
    return xmlDocGetRootElement(impl_->doc) == node;
}

XmlNode XmlDocument::documentElement() const
{
    xmlNode* root = xmlDocGetRootElement(impl_->doc);
    // The cast drops const because a handle counts a reference on the document.
    return root ? XmlNode(const_cast<XmlDocument*>(this), root) : XmlNode();
}

XmlNode XmlDocument::firstChild() const
{
    xmlNode* first = impl_->doc->children;
    // The document type declaration is stepped over, so a document that starts with one shows the
    // node after it.
    while (first && first->type == XML_DTD_NODE)
        first = first->next;
    return first ? XmlNode(const_cast<XmlDocument*>(this), first) : XmlNode();
}

// Answers only for entities declared with an external identifier. Internal ones, and predefined
// ones such as amp, have no system id and give no value.
std::optional<std::string> XmlDocument::entitySystemId(std::string_view name) const
{
    if (name.empty())
        return std::nullopt;
    const std::string copy(name);
    const xmlEntity* entity = xmlGetDocEntity(impl_->doc, xc(copy.c_str()));
    if (!entity || !entity->SystemID)
        return std::nullopt;
    return str(entity->SystemID);
}

bool XmlDocument::save(const std::string& path) const
{
    xmlSaveCtxtPtr out = xmlSaveToFilename(path.c_str(), "UTF-8", XML_SAVE_NO_DECL);
    if (!out)
        return false;
    const long written = xmlSaveDoc(out, impl_->doc);
    // xmlSaveClose stands first so that it runs even when writing failed, since it frees the
    // context. It also flushes, so its result catches a disk error that appears only then.
    return xmlSaveClose(out) >= 0 && written >= 0;
}

std::string XmlDocument::xml() const
{
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return {};
    std::string out;
    if (xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL)) {
        xmlSaveDoc(save, impl_->doc);
        // Closing flushes the pending output into the buffer, so the content is read only
        // afterwards.
        xmlSaveClose(save);
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    }
    xmlBufferFree(buffer);
    return out;
}

// ---- Nodes ------------------------------------------------------------------------------------

XmlNode::XmlNode(XmlDocument* document, void* node) : document_(document), node_(node)
{
    // Each non-empty handle holds one reference, which keeps the document and with it the node
    // alive.
    if (document_)
        document_->AddRef();
}

XmlNode::XmlNode(const XmlNode& other) : XmlNode(other.document_, other.node_) {}

// Takes over the reference without touching the count; the emptied source then releases nothing.
XmlNode::XmlNode(XmlNode&& other) noexcept
    : document_(std::exchange(other.document_, nullptr)), node_(std::exchange(other.node_, nullptr))
{
}

// The argument is taken by value, so its reference is acquired before the swap. The old document
// is released when the argument is destroyed, and self-assignment needs no special case.
XmlNode& XmlNode::operator=(XmlNode other) noexcept
{
    std::swap(document_, other.document_);
    std::swap(node_, other.node_);
    return *this;
}

XmlNode::~XmlNode()
{
    if (document_)
        document_->Release();
}

namespace {

// The handle stores an untyped pointer; here it becomes a libxml2 node again.
const xmlNode* raw(const void* node)
{
    return static_cast<const xmlNode*>(node);
}

} // namespace

XmlNodeType XmlNode::type() const
{
    const xmlNode* n = raw(node_);
    if (!n)
        return XmlNodeType::kOther;
    switch (n->type) {
    case XML_ELEMENT_NODE: return XmlNodeType::kElement;
    case XML_TEXT_NODE: return XmlNodeType::kText;
    case XML_CDATA_SECTION_NODE: return XmlNodeType::kCData;
    case XML_ENTITY_REF_NODE: return XmlNodeType::kEntityReference;
    case XML_PI_NODE: return XmlNodeType::kProcessingInstruction;
    case XML_COMMENT_NODE: return XmlNodeType::kComment;
    case XML_DOCUMENT_NODE: return XmlNodeType::kDocument;
    case XML_DTD_NODE: return XmlNodeType::kDocumentType;
    default: return XmlNodeType::kOther;
    }
}

// An element gives its prefixed name. By the default case a processing instruction gives its
// target, and an entity reference the entity's name without "&" and ";".
std::string XmlNode::name() const
{
    const xmlNode* n = raw(node_);
    if (!n)
        return {};
    switch (n->type) {
    case XML_ELEMENT_NODE: return qualifiedName(n->name, n->ns);
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    default: return str(n->name);
    }
}

std::string XmlNode::value() const
{
    const xmlNode* n = raw(node_);
    if (!n)
        return {};
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return str(n->content);
    case XML_ENTITY_REF_NODE: return "&" + str(n->name) + ";";
    default: return {};
    }
}

std::string XmlNode::text() const
{
    const xmlNode* n = raw(node_);
    if (!n)
        return {};
    // Other node types have no text below them to gather, so they answer with their own value.
    if (n->type != XML_ELEMENT_NODE)
        return value();
    std::string out;
    appendText(n, out);
    return out;
}

XmlNode XmlNode::firstChild() const
{
    const xmlNode* n = raw(node_);
    // An entity reference's children are its declaration: never shown.
    if (!n || n->type == XML_ENTITY_REF_NODE || !n->children)
        return {};
    return XmlNode(document_, n->children);
}

XmlNode XmlNode::nextSibling() const
{
    const xmlNode* n = raw(node_);
    return n && n->next ? XmlNode(document_, n->next) : XmlNode();
}

XmlNode XmlNode::parent() const
{
    const xmlNode* n = raw(node_);
    // The root element's parent is the document node, which is not an element, so climbing ends
    // there with an empty handle.
    if (!n || !n->parent || n->parent->type != XML_ELEMENT_NODE)
        return {};
    return XmlNode(document_, n->parent);
}

// The list is a snapshot. Use it when removing children during a walk: a removed node loses its
// sibling link, so stepping on from it with nextSibling would stop at once.
std::vector<XmlNode> XmlNode::childNodes() const
{
    std::vector<XmlNode> out;
    for (XmlNode c = firstChild(); c; c = c.nextSibling())
        out.push_back(c);
    return out;
}

std::vector<XmlNode> XmlNode::childElements() const
{
    std::vector<XmlNode> out;
    for (XmlNode c = firstChild(); c; c = c.nextSibling())
        if (c.type() == XmlNodeType::kElement)
            out.push_back(c);
    return out;
}

// Joins only the text and CDATA directly inside the element. For <a>x<b>y</b></a> it gives "x",
// where text() gives "xy". No value means there is no such child at all, which differs from an
// empty string.
std::optional<std::string> XmlNode::directText() const
{
    const xmlNode* n = raw(node_);
    if (!n || n->type != XML_ELEMENT_NODE)
        return std::nullopt;
    std::optional<std::string> out;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            out = out.value_or(std::string()) + str(c->content);
    return out;
}

std::optional<std::string> XmlNode::attribute(std::string_view name, bool ignoreCase) const
{
    const xmlAttr* a = findAttribute(raw(node_), name, ignoreCase);
    if (!a)
        return std::nullopt;
    return attributeValue(a);
}

// Looks up the type declared in the internal subset: with <!ATTLIST a k ID #IMPLIED>, attribute k
// of element a gives "id". Plain CDATA attributes and undeclared ones give an empty string.
std::string XmlNode::attributeDataType(std::string_view name, bool ignoreCase) const
{
    const xmlNode* n = raw(node_);
    const xmlAttr* a = findAttribute(n, name, ignoreCase);
    if (!a || !n->doc || !n->doc->intSubset)
        return {};
    const xmlAttribute* declared = xmlGetDtdQAttrDesc(n->doc->intSubset, n->name, a->name,
                                                      a->ns ? a->ns->prefix : nullptr);
    // The first lookup goes by local name and prefix; the second tries the name alone.
    if (!declared)
        declared = xmlGetDtdAttrDesc(n->doc->intSubset, n->name, a->name);
    if (!declared)
        return {};
    switch (declared->atype) {
    case XML_ATTRIBUTE_ENTITY: return "entity";
    case XML_ATTRIBUTE_ENTITIES: return "entities";
    case XML_ATTRIBUTE_ID: return "id";
    case XML_ATTRIBUTE_IDREF: return "idref";
    case XML_ATTRIBUTE_IDREFS: return "idrefs";
    case XML_ATTRIBUTE_NMTOKEN: return "nmtoken";
    case XML_ATTRIBUTE_NMTOKENS: return "nmtokens";
    case XML_ATTRIBUTE_NOTATION: return "notation";
    case XML_ATTRIBUTE_ENUMERATION: return "enumeration";
    default: return {};
    }
}

std::vector<std::pair<std::string, std::string>> XmlNode::attributes() const
{
    std::vector<std::pair<std::string, std::string>> out;
    const xmlNode* n = raw(node_);
    if (!n || n->type != XML_ELEMENT_NODE)
        return out;
    for (const xmlAttr* a = n->properties; a; a = a->next)
        out.emplace_back(qualifiedName(a->name, a->ns), attributeValue(a));
    return out;
}

// Sets or adds the attribute. The value is taken as plain text: "&foo;" is stored as those five
// characters, not as an entity reference. Both checks refuse NUL, so the C strings passed on are
// not cut short.
bool XmlNode::setAttribute(std::string_view name, std::string_view value) const
{
    auto* n = static_cast<xmlNode*>(node_);
    if (!n || n->type != XML_ELEMENT_NODE || !xmlIsName(name) || !xmlCanCarry(value))
        return false;
    const std::string k(name), v(value);
    if (xmlAttr* existing = findAttribute(n, name, false)) {
        if (existing->ns)   // a prefixed attribute: replaced as one without its namespace
            xmlRemoveProp(existing);
    }
    return xmlSetProp(n, xc(k.c_str()), xc(v.c_str())) != nullptr;
}

bool XmlNode::removeAttribute(std::string_view name) const
{
    xmlAttr* a = findAttribute(raw(node_), name, false);
    // The attribute is freed right away and not kept aside, because the handles made here name
    // tree nodes, not attributes.
    return a && xmlRemoveProp(a) == 0;
}

// Moves the child to the end of this element, taking it out of its present place if it has one.
// Both must belong to the same document and the same loaded tree.
bool XmlNode::appendChild(const XmlNode& child) const
{
    auto* n = static_cast<xmlNode*>(node_);
    auto* c = static_cast<xmlNode*>(child.node_);
    if (!n || !c || n->type != XML_ELEMENT_NODE || child.document_ != document_ || c->doc != n->doc)
        return false;
    switch (c->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: break;
    default: return false;
    }
    // The walk starts at this element itself, so a node can go neither under itself nor under one
    // of its descendants; that would close a loop and detach the branch from the tree.
    for (const xmlNode* up = n; up; up = up->parent)
        if (up == c)
            return false;
    if (c->parent)
        xmlUnlinkNode(c);
    linkLast(n, c);
    return true;
}

bool XmlNode::removeChild(const XmlNode& child) const
{
    auto* n = static_cast<xmlNode*>(node_);
    auto* c = static_cast<xmlNode*>(child.node_);
    if (!n || !c || c->parent != n || child.document_ != document_)
        return false;
    xmlUnlinkNode(c);
    // Once unlinked, the node is reached by no tree. This entry is what gets it and its subtree
    // freed later, while handles to it remain usable.
    document_->impl_->aside.insert(c);
    return true;
}

} // namespace plat
