// platform/soap/soapwsdl.cpp — the port of a WSDL 1.1 file (rpc/literal
// SOAP binding): its address, namespace and operations with their parts.
#include "platform/soap/soapinternal.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <unordered_map>
#include <unordered_set>

namespace plat::soap::detail {

namespace {

constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr int kWsdlParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct TypeName {
    std::string_view name;
    PartType type;
};
// Part types by local name (the namespace prefix is not looked at).
constexpr TypeName kPartTypes[] = {
    {"base64Binary", PartType::kBytes}, {"string", PartType::kString}, {"int", PartType::kInt},
    {"boolean", PartType::kBool},       {"AttachmentList", PartType::kAttachments},
};

struct Document {
    xmlDocPtr doc = nullptr;
    ~Document() { xmlFreeDoc(doc); }
};

std::string attribute(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

std::string localName(std::string_view qname)
{
    const std::size_t colon = qname.find(':');
    return std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
}

bool is(xmlNodePtr node, std::string_view name, std::string_view ns)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE || name != reinterpret_cast<const char*>(node->name))
        return false;
    return ns == (node->ns && node->ns->href ? reinterpret_cast<const char*>(node->ns->href) : "");
}

// The child elements of parent named name in ns.
template <class Visit>
void children(xmlNodePtr parent, std::string_view name, std::string_view ns, Visit visit)
{
    for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next)
        if (is(child, name, ns))
            visit(child);
}

xmlNodePtr childNamed(xmlNodePtr parent, std::string_view element, std::string_view ns, std::string_view nameAttr)
{
    xmlNodePtr found = nullptr;
    children(parent, element, ns, [&](xmlNodePtr node) {
        if (!found && (nameAttr.empty() || attribute(node, "name") == nameAttr))
            found = node;
    });
    return found;
}

// The child elements of parent named element in ns by their name attribute,
// the first of each name, gathered once: a WSDL of many operations and
// messages reads in time linear in its size.
struct ByName {
    std::unordered_map<std::string, xmlNodePtr> nodes;
    xmlNodePtr first = nullptr;
};
ByName byName(xmlNodePtr parent, std::string_view element, std::string_view ns)
{
    ByName found;
    children(parent, element, ns, [&](xmlNodePtr node) {
        found.nodes.emplace(attribute(node, "name"), node);
        if (found.first == nullptr)
            found.first = node;
    });
    return found;
}

// As childNamed: an empty name takes the first element.
xmlNodePtr named(const ByName& elements, const std::string& name)
{
    if (name.empty())
        return elements.first;
    const auto found = elements.nodes.find(name);
    return found == elements.nodes.end() ? nullptr : found->second;
}

bool readParts(const ByName& messages, const std::string& messageQName, std::vector<Part>* parts)
{
    xmlNodePtr message = named(messages, localName(messageQName));
    if (message == nullptr)
        return false;
    bool ok = true;
    children(message, "part", kWsdlNs, [&](xmlNodePtr node) {
        Part part;
        part.name = attribute(node, "name");
        const std::string type = localName(attribute(node, "type"));
        bool known = false;
        for (const TypeName& t : kPartTypes)
            if (t.name == type) {
                part.type = t.type;
                known = true;
            }
        ok = ok && known && !part.name.empty();
        parts->push_back(std::move(part));
    });
    return ok;
}

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = text.find_first_of(" \t\r\n", start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return out;
}

HRESULT parse(std::string_view xml, Document* document)
{
    if (xml.empty() || xml.size() > static_cast<std::size_t>(INT32_MAX))
        return SOAP_E_BADWSDL;
    document->doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "service.wsdl", nullptr, kWsdlParseOptions);
    if (document->doc == nullptr || document->doc->intSubset)
        return SOAP_E_BADWSDL;
    return is(xmlDocGetRootElement(document->doc), "definitions", kWsdlNs) ? S_OK : SOAP_E_BADWSDL;
}

} // namespace

HRESULT readWsdl(std::string_view xml, std::string_view service, std::string_view port, PortModel* model)
{
    *model = PortModel();
    Document document;
    if (const HRESULT hr = parse(xml, &document); FAILED(hr))
        return hr;
    xmlNodePtr root = xmlDocGetRootElement(document.doc);

    xmlNodePtr portNode = childNamed(childNamed(root, "service", kWsdlNs, service), "port", kWsdlNs, port);
    if (portNode == nullptr)
        return SOAP_E_BADWSDL;
    if (xmlNodePtr address = childNamed(portNode, "address", kWsdlSoapNs, {}))
        model->address = attribute(address, "location");
    xmlNodePtr binding = childNamed(root, "binding", kWsdlNs, localName(attribute(portNode, "binding")));
    xmlNodePtr portType = binding ? childNamed(root, "portType", kWsdlNs, localName(attribute(binding, "type"))) : nullptr;
    if (portType == nullptr || model->address.empty())
        return SOAP_E_BADWSDL;

    const ByName messages = byName(root, "message", kWsdlNs);
    const ByName boundOperations = byName(binding, "operation", kWsdlNs);
    bool ok = true;
    children(portType, "operation", kWsdlNs, [&](xmlNodePtr node) {
        Operation op;
        op.name = attribute(node, "name");
        xmlNodePtr input = childNamed(node, "input", kWsdlNs, {});
        xmlNodePtr output = childNamed(node, "output", kWsdlNs, {});
        ok = ok && input && output && readParts(messages, attribute(input, "message"), &op.input) &&
             readParts(messages, attribute(output, "message"), &op.output);
        if (!ok)
            return;
        std::unordered_set<std::string_view> inputs, outputs;
        for (const Part& p : op.input)
            inputs.insert(p.name);
        for (const Part& p : op.output)
            outputs.insert(p.name);
        op.parameterOrder = words(attribute(node, "parameterOrder"));
        if (op.parameterOrder.empty()) {
            // Without an order: the input parts, then the parts only answered.
            for (const Part& p : op.input)
                op.parameterOrder.push_back(p.name);
            for (const Part& p : op.output)
                if (!inputs.count(p.name))
                    op.parameterOrder.push_back(p.name);
        }
        const std::unordered_set<std::string_view> ordered(op.parameterOrder.begin(), op.parameterOrder.end());
        for (const std::string& name : op.parameterOrder)
            ok = ok && (inputs.count(name) || outputs.count(name));
        // Every input part is an argument of the call.
        for (const Part& p : op.input)
            ok = ok && ordered.count(p.name);
        for (const Part& p : op.output) {
            if (!ordered.count(p.name)) {
                ok = ok && op.resultPart.empty();   // one result at most
                op.resultPart = p.name;
            }
        }
        // The binding gives the action and the namespace of the elements.
        if (xmlNodePtr bound = named(boundOperations, op.name)) {
            if (xmlNodePtr soapOp = childNamed(bound, "operation", kWsdlSoapNs, {}))
                op.soapAction = attribute(soapOp, "soapAction");
            if (xmlNodePtr body = childNamed(childNamed(bound, "input", kWsdlNs, {}), "body", kWsdlSoapNs, {}))
                if (model->namespaceUri.empty())
                    model->namespaceUri = attribute(body, "namespace");
        } else {
            ok = false;
        }
        model->operations.push_back(std::move(op));
    });
    if (!ok || model->operations.empty())
        return SOAP_E_BADWSDL;
    return S_OK;
}

HRESULT rewriteWsdlAddress(std::string_view xml, std::string_view service, std::string_view address, std::string* out)
{
    Document document;
    if (const HRESULT hr = parse(xml, &document); FAILED(hr))
        return hr;
    xmlNodePtr root = xmlDocGetRootElement(document.doc);
    children(childNamed(root, "service", kWsdlNs, service), "port", kWsdlNs, [&](xmlNodePtr port) {
        children(port, "address", kWsdlSoapNs,
                 [&](xmlNodePtr node) { xmlSetProp(node, BAD_CAST "location", BAD_CAST std::string(address).c_str()); });
    });
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document.doc, &text, &size, "UTF-8");
    if (text == nullptr)
        return E_OUTOFMEMORY;
    out->assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return S_OK;
}

} // namespace plat::soap::detail
