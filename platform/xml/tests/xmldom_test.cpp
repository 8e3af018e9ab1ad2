// platform/xml/tests/xmldom_test.cpp — the parser document: building and
// saving, reading attributes and text, parse errors, node handles that
// outlive removals, and hostile documents (entities of every kind, billion
// laughs, DTDs and entities by network address, XInclude, files outside the
// job folder), each refused or read as plain text.

#include "platform/xml/xmldom.h"
#include "platform/xml/xmlwriter.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using plat::XmlDocument;
using plat::XmlDocumentRef;
using plat::XmlNode;

namespace {

// Exercises the XML document, the stream writer and the confined libxml2 loader with small inputs
// whose exact results are known. The helpers write and read files byte for byte, parse a string
// into a document, and listen on a loopback port so that a forbidden fetch shows up as a
// connection. Tests that touch the disk work in folders from qantest::freshFolder, and bait that
// must stay unread is put beside that folder, one ".." away. Saved output is checked twice, by
// comparing or reloading it here and by running xmllint over it.
void writeFile(const fs::path& path, const std::string& text)
{
    // The stream does not make folders and its state is not checked here, so "sub/deeper.dtd"
    // would silently not be written if "sub" were missing.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, which then fails the comparison with the
// expected text. Binary mode keeps line ends as they were written.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The result of loadXml is dropped on purpose: a document comes back even when the text was
// refused, and the test looks at parseError or documentElement to tell. The folder becomes the
// load's jobFolder; left out, it is empty.
XmlDocumentRef parsed(const std::string& text, const std::string& folder = {})
{
    auto doc = XmlDocumentRef::adopt(XmlDocument::create());
    plat::XmlLoadOptions options;
    options.jobFolder = folder;
    doc->loadXml(text, options);
    return doc;
}

// A loopback listener that counts the connections made to it.
class Listener {
public:
    // The port is left at 0, so the system picks a free one and parallel runs do not collide;
    // getsockname then overwrites the address with the port really given. The socket must be
    // listening before url() is handed out, as the kernel completes connections from then on
    // without an accept.
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t size = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    // The file name only tells the cases apart; nothing is ever served, since a connection alone
    // is the failure being looked for.
    std::string url(const std::string& file) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
    }
    // A listening socket polls readable while a connection waits to be accepted. A "no" costs the
    // full 100 ms, which also gives a late connection time to arrive. Nothing accepts, so once a
    // connection is waiting, later calls on the same listener report it too.
    bool reached() const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 100) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

TEST(XmlDocumentBuild, WritesTheProcessingInstructionElementsAttributesAndText)
{
    auto doc = XmlDocumentRef::adopt(XmlDocument::create());
    XmlNode pi = doc->createProcessingInstruction("xml", "version='1.0'");
    ASSERT_TRUE(pi);
    ASSERT_TRUE(doc->appendChild(pi));
    XmlNode root = doc->createElement("Assembly");
    ASSERT_TRUE(doc->setDocumentElement(root));
    // Values are given unescaped; the escaping belongs to the saved form, as the expected text
    // below shows.
    EXPECT_TRUE(root.setAttribute("Title", "Pump & <valve>"));
    EXPECT_TRUE(root.setAttribute("Title", "Pump & \"valve\""));   // replaced, not added
    // A name with spaces would break the tag when saved, so the call refuses it and the element
    // stays unchanged.
    EXPECT_FALSE(root.setAttribute("not a name", "x"));
    XmlNode part = doc->createElement("Part");
    ASSERT_TRUE(root.appendChild(part));
    ASSERT_TRUE(part.appendChild(doc->createTextNode("first ")));
    ASSERT_TRUE(part.appendChild(doc->createTextNode("second")));
    // An XML name cannot start with a digit, so no element is made and the handle is empty.
    EXPECT_FALSE(doc->createElement("1bad"));
    EXPECT_FALSE(part.appendChild(root)) << "an element cannot hold its ancestor";

    // One string checks several rules: the second Title stands alone, & and the quotes are escaped
    // once, the two text nodes run together without a separator, and the refused names and the
    // refused append left no trace.
    EXPECT_EQ(doc->xml(), "<?xml version='1.0'?>\n<Assembly Title=\"Pump &amp; &quot;valve&quot;\">"
                          "<Part>first second</Part></Assembly>\n");
    EXPECT_EQ(part.directText(), "first second");
    // The root holds an element but no text of its own, which is nullopt rather than an empty
    // string.
    EXPECT_EQ(root.directText(), std::nullopt);

    const fs::path file = qantest::freshFolder("dom-save") / "out.xml";
    ASSERT_TRUE(doc->save(file.string()));
    EXPECT_EQ(readFile(file), doc->xml());
    // xmllint exits with 0 only for a well-formed file; --noout keeps it from printing the tree.
    // The tool has to be on the path, or the check fails.
    EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);
}

TEST(XmlDocumentBuild, HoldsOnlyWhatItsSavedFormReadsBack)
{
    auto doc = XmlDocumentRef::adopt(XmlDocument::create());
    XmlNode root = doc->createElement("Values");
    ASSERT_TRUE(doc->setDocumentElement(root));
    // The writer's refusals: a control character, bytes that are not UTF-8,
    // a surrogate, a non-character, a NUL.
    const std::string refused[] = {"\x01", "bell\x07", "caf\xE9", "ab\xE2\x82", "\xED\xA0\x80", "\xEF\xBF\xBF",
                                   std::string("nul\0", 4)};
    // Each value is tried in the three places that carry free text, as a check missing in one of
    // them would let through a document that cannot be loaded again. "ab\xE2\x82" is a three-byte
    // sequence cut short, and the NUL needs its explicit length of 4, since the literal alone
    // would end before it.
    for (const std::string& text : refused) {
        EXPECT_FALSE(doc->createTextNode(text)) << text;
        EXPECT_FALSE(root.setAttribute("a", text)) << text;
        EXPECT_FALSE(doc->createProcessingInstruction("pi", text)) << text;
    }
    // A refused setAttribute must not leave an empty attribute behind.
    EXPECT_TRUE(root.attributes().empty());
    // These look doubtful but are legal in XML 1.0: a tab, two- and four-byte UTF-8, and DEL
    // (0x7F). The tab is the hard one in an attribute, because a parser turns a literal tab there
    // into a space; it survives only when written as a character reference.
    const std::string kept = "tab\there \xC3\xBC \xF0\x9F\x98\x80 \x7F";
    ASSERT_TRUE(root.setAttribute("a", kept));
    ASSERT_TRUE(root.appendChild(doc->createTextNode(kept)));
    // A second document does the reading, so the values come from the saved text and not from the
    // tree that was built.
    auto again = XmlDocumentRef::adopt(XmlDocument::create());
    ASSERT_TRUE(again->loadXml(doc->xml())) << again->parseError().reason;
    EXPECT_EQ(again->documentElement().attribute("a"), kept);
    EXPECT_EQ(again->documentElement().directText(), kept);
}

TEST(XmlDocumentRead, AttributesByCaseAndDeclaredType)
{
    // The internal subset gives File the type ENTITY and declares sheet1 as an unparsed entity
    // (NDATA), so the drawing's path is data to look up, not a file to load.
    auto doc = parsed("<?xml version='1.0'?>\n"
                      "<!DOCTYPE Drawing [\n"
                      "  <!NOTATION dwg SYSTEM \"cad\">\n"
                      "  <!ENTITY sheet1 SYSTEM \"drawings/a.dwg\" NDATA dwg>\n"
                      "  <!ATTLIST Drawing File ENTITY #IMPLIED Number CDATA #IMPLIED>\n"
                      "]>\n"
                      "<Drawing File=\"sheet1\" Number=\"AB12345\">  title <b>bold</b> end</Drawing>");
    ASSERT_EQ(doc->parseError().code, 0) << doc->parseError().reason;
    XmlNode root = doc->documentElement();
    EXPECT_EQ(root.name(), "Drawing");
    // Attribute names match exactly unless the second argument asks to ignore case.
    EXPECT_EQ(root.attribute("number"), std::nullopt);
    EXPECT_EQ(root.attribute("number", true), "AB12345");
    EXPECT_EQ(root.attributeDataType("file", true), "entity");
    // Number is declared too, but as CDATA, and plain character data is reported as an empty type.
    EXPECT_EQ(root.attributeDataType("Number"), "");
    // The system id comes back as it was written, not resolved against a folder.
    EXPECT_EQ(doc->entitySystemId("sheet1"), "drawings/a.dwg");
    EXPECT_EQ(doc->entitySystemId("nothing"), std::nullopt);
    // text() gathers the whole subtree, while directText() takes the element's own text nodes: "
    // title " and " end" joined leave two spaces where <b> stood.
    EXPECT_EQ(root.text(), "  title bold end");
    EXPECT_EQ(root.directText(), "  title  end");
    EXPECT_TRUE(root.removeAttribute("Number"));
    EXPECT_FALSE(root.removeAttribute("Number"));
    EXPECT_EQ(root.attributes().size(), 1u);
}

TEST(XmlDocumentRead, ParseErrorsCarryLinePositionAndReason)
{
    // The wrong end tag is on the second line, so a line of 2 shows that counting starts at 1. The
    // column is only required to be positive, as its exact value is the parser's choice.
    auto doc = parsed("<a>\n  <b></c>\n</a>");
    EXPECT_NE(doc->parseError().code, 0);
    EXPECT_EQ(doc->parseError().line, 2);
    EXPECT_GT(doc->parseError().linePos, 0);
    EXPECT_NE(doc->parseError().reason.find("mismatch"), std::string::npos) << doc->parseError().reason;
    EXPECT_FALSE(doc->documentElement()) << "a failed load leaves the document empty";

    auto missing = XmlDocumentRef::adopt(XmlDocument::create());
    EXPECT_FALSE(missing->load("/nonexistent/file.xml"));
    EXPECT_NE(missing->parseError().code, 0);

    // The text is well formed and 26 bytes long, so the limit of 10 is the only reason for
    // refusing it.
    auto big = XmlDocumentRef::adopt(XmlDocument::create());
    plat::XmlLoadOptions small;
    small.maxBytes = 10;
    EXPECT_FALSE(big->loadXml("<a>more than ten bytes</a>", small));
}

TEST(XmlDocumentNodes, HandlesOutliveRemovalsReloadsAndTheirDocumentsHolders)
{
    // Declared outside the block so that they outlive doc, the last direct holder of the document.
    XmlNode kept;
    XmlNode removed;
    {
        auto doc = parsed("<r><a x='1'><b/></a><c/></r>");
        XmlNode root = doc->documentElement();
        const auto children = root.childElements();
        ASSERT_EQ(children.size(), 2u);
        // <b/> is taken out of <a>, then <a> out of <r>: the handle ends up on a node that is
        // detached from a parent which is itself detached.
        removed = children[0].firstChild();
        EXPECT_TRUE(children[0].removeChild(removed));
        EXPECT_FALSE(children[0].removeChild(removed)) << "no longer its child";
        EXPECT_TRUE(root.removeChild(children[0]));
        EXPECT_EQ(children[0].attribute("x"), "1") << "a removed element is still readable";
        EXPECT_EQ(root.childElements().size(), 1u);
        kept = root;
        // Handles into the old tree hold the document as well, so replacing the tree must neither
        // drop their references nor add any. An unequal count would mean a document freed too
        // early or never.
        const ULONG before = doc->refCount();
        doc->loadXml("<other/>");
        EXPECT_EQ(doc->refCount(), before);
        EXPECT_EQ(doc->documentElement().name(), "other");
    }
    // The document lives on in the handles.
    EXPECT_EQ(kept.name(), "r");
    EXPECT_EQ(removed.name(), "b");
    // Detached before the reload, the node must not lead back to its former parent.
    EXPECT_FALSE(removed.parent());
}

TEST(XmlDocumentHostile, EntitiesAreNeverExpandedNorFetched)
{
    // The secret lies next to the job folder, so that "../dom-secret.txt" really leads to it from
    // there. Were the file missing, the cases would pass without proving anything.
    const fs::path job = qantest::freshFolder("dom-job");
    const fs::path outside = job.parent_path() / "dom-secret.txt";
    writeFile(outside, "SECRET-CONTENT");
    Listener network;

    struct Case {
        const char* what;
        std::string xml;
    } cases[] = {
        {"internal entity", "<!DOCTYPE r [<!ENTITY e 'inner'>]><r a='&e;'>&e;</r>"},
        {"external entity by path",
         "<!DOCTYPE r [<!ENTITY x SYSTEM '" + outside.string() + "'>]><r>&x;</r>"},
        {"external entity by relative path", "<!DOCTYPE r [<!ENTITY x SYSTEM '../dom-secret.txt'>]><r>&x;</r>"},
        {"external entity by network address",
         "<!DOCTYPE r [<!ENTITY x SYSTEM '" + network.url("e.txt") + "'>]><r>&x;</r>"},
        {"parameter entity by network address",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + network.url("p.dtd") + "'> %p;]><r/>"},
        {"parameter entity by path", "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + outside.string() + "'> %p;]><r/>"},
        {"DTD by network address", "<!DOCTYPE r SYSTEM '" + network.url("r.dtd") + "'><r/>"},
        {"XInclude of a file",
         "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + outside.string() +
             "' parse='text'/></r>"},
    };
    // Either outcome is accepted for a case, refusal or a plain read; what counts is that nothing
    // was fetched or expanded. The root may therefore be empty here.
    for (const Case& c : cases) {
        auto doc = parsed(c.xml, job.string());
        XmlNode root = doc->documentElement();
        // Saved form, text and attribute are searched together, since an expansion may show in
        // only one of them.
        const std::string everything = doc->xml() + root.text() + root.attribute("a").value_or("");
        EXPECT_EQ(everything.find("SECRET-CONTENT"), std::string::npos) << c.what;
        // The first and last finds are the same when "inner" occurs once, in its declaration, or
        // not at all. An expansion in the text or the attribute would add a second one.
        EXPECT_EQ(everything.find("inner"), everything.rfind("inner")) << c.what << ": expanded where used";
        if (root && !root.text().empty()) {
            EXPECT_EQ(root.text().front(), '&') << c.what << ": read as the plain reference";
        }
        // Asked after each case, so the first case that connects is named; the cases after it
        // would then fail too, as they share the listener.
        EXPECT_FALSE(network.reached()) << c.what;
    }
    // Cases are picked by position: 0 must stay the internal entity and 7 the XInclude. The loop
    // would accept a refusal, whereas here the document must load and keep its references as
    // written.
    auto internal = parsed(cases[0].xml);
    EXPECT_EQ(internal->documentElement().text(), "&e;");
    EXPECT_EQ(internal->documentElement().attribute("a"), "&e;");
    auto include = parsed(cases[7].xml);
    // The include element stays an ordinary child with its prefixed name, not replaced by the
    // file's text.
    EXPECT_EQ(include->documentElement().firstChild().name(), "xi:include");
}

TEST(XmlDocumentHostile, BillionLaughsIsRefusedOrReadFlat)
{
    // Each level names the one below it ten times, so lol1 is 10 copies of "lol", lol2 is 100 and
    // lol9 is 10^9, about 3 GB of text from a document of under a kilobyte or so.
    std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol0 'lol'>";
    for (int i = 1; i <= 9; ++i)
        dtd += "<!ENTITY lol" + std::to_string(i) + " '" +
               [&] {
                   std::string ten;
                   for (int k = 0; k < 10; ++k)
                       ten += "&lol" + std::to_string(i - 1) + ";";
                   return ten;
               }() +
               "'>";
    dtd += "]>";
    const auto start = std::chrono::steady_clock::now();
    auto doc = parsed(dtd + "<lolz a='&lol9;'>&lol9;</lolz>");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bound is generous for a slow machine, yet far below what building the expanded text
    // twice would be likely to take.
    EXPECT_LT(seconds, 10.0);
    // A parser may reject the entity nest outright or keep the references. Both are fine, but a
    // refusal has to carry an error code.
    if (XmlNode root = doc->documentElement()) {
        EXPECT_EQ(root.text(), "&lol9;");
        EXPECT_EQ(root.attribute("a"), "&lol9;");
    } else {
        EXPECT_NE(doc->parseError().code, 0);
    }
}

TEST(XmlConfinementLoader, OpensOnlyFilesInsideTheJobFolder)
{
    const fs::path job = qantest::freshFolder("dom-confined");
    // The files define the same entity with different values, so the expanded text tells which one
    // was loaded.
    writeFile(job / "inside.dtd", "<!ENTITY word 'inside'>");
    writeFile(job / "sub" / "deeper.dtd", "<!ENTITY word 'deeper'>");
    writeFile(job.parent_path() / "dom-outside.dtd", "<!ENTITY word 'outside'>");
    // The target is relative to the link's own folder, so the link has an inside name and an
    // outside file.
    fs::create_symlink("../dom-outside.dtd", job / "link-out.dtd");
    // libxml2 asked directly, with DTD loading and substitution on, as a
    // style sheet's imports would be: only the loader stands in the way.
    const auto expanded = [&](const std::string& dtd) {
        const std::string text = "<!DOCTYPE r SYSTEM '" + dtd + "'><r>&word;</r>";
        // Made anew for each call, so refused() lists the refusals of this one parse. It has to
        // exist before xmlReadMemory runs, as that is what asks for the DTD.
        plat::XmlConfinement confined(job.string());
        // The third argument is only a base address: doc.xml is never written, but relative DTD
        // names are resolved against the job folder through it.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), (job / "doc.xml").c_str(),
                                      nullptr, XML_PARSE_DTDLOAD | XML_PARSE_NOENT | XML_PARSE_NOERROR |
                                                   XML_PARSE_NOWARNING | XML_PARSE_NONET);
        std::string out;
        if (doc) {
            // The content is a copy allocated by libxml2, so it is released with xmlFree apart
            // from the document.
            xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
            out = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            xmlFreeDoc(doc);
        }
        return std::make_pair(out, confined.refused());
    };
    EXPECT_EQ(expanded("inside.dtd").first, "inside");
    EXPECT_EQ(expanded("sub/deeper.dtd").first, "deeper");
    for (const std::string& dtd : std::vector<std::string>{"../dom-outside.dtd", (job.parent_path() / "dom-outside.dtd").string(),
                                  "file://" + (job / "inside.dtd").string(), "sub/../../dom-outside.dtd",
                                  "http://127.0.0.1:9/x.dtd", "link-out.dtd"}) {
        const auto [text, refused] = expanded(dtd);
        EXPECT_NE(text, "outside") << dtd;
        EXPECT_EQ(refused.size(), 1u) << dtd;
    }
    // libxml2 hands the loader a name it has made plain; the check itself
    // resolves "missing/../link" through the link, not by its letters.
    EXPECT_EQ(plat::xmlPathInsideFolders("missing/../link-out.dtd", {job.string()}), "");
    // Dropping "missing/.." by its letters would give inside.dtd, but "missing" does not exist on
    // disk, so the path leads nowhere and the answer is empty.
    EXPECT_EQ(plat::xmlPathInsideFolders("missing/../inside.dtd", {job.string()}), "");
    // "sub" does exist, so the same shape of path is accepted and comes back in its canonical
    // form.
    EXPECT_EQ(plat::xmlPathInsideFolders("sub/../inside.dtd", {job.string()}), fs::canonical(job / "inside.dtd").string());
}

TEST(XmlStreamWriterFile, WritesWholeDocumentsOnlyAndRefusesBadNames)
{
    const fs::path folder = qantest::freshFolder("xml-writer");
    const std::string path = (folder / "items.xml").string();
    {
        plat::XmlStreamWriter writer;
        ASSERT_TRUE(writer.open(path));
        EXPECT_TRUE(writer.raw("<?xml version='1.0'?>\n"));
        EXPECT_TRUE(writer.startElement("Items"));
        EXPECT_TRUE(writer.attribute("Count", "2 < 3 & \"4\""));
        // Refused calls must leave the output as it was, so the expected text further down has no
        // sign of them and writing goes on after them.
        EXPECT_FALSE(writer.attribute("bad name", "x"));
        EXPECT_TRUE(writer.text("a & b"));
        EXPECT_TRUE(writer.startElement("Item"));
        // A refused element must not count as opened, otherwise the endElement below would close
        // it instead of Item.
        EXPECT_FALSE(writer.startElement("no good"));
        EXPECT_TRUE(writer.endElement());
        EXPECT_FALSE(fs::exists(path)) << "nothing under its name before it is finished";
        // Items is still open here; finish closes what is left before the file gets its name.
        ASSERT_TRUE(writer.finish());
    }
    EXPECT_EQ(readFile(path), "<?xml version='1.0'?>\n<Items Count=\"2 &lt; 3 &amp; &quot;4&quot;\">a &amp; b"
                              "<Item/></Items>\n");
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    {
        // Goes out of scope without finish, as it would when an exception or early return cuts a
        // job short.
        plat::XmlStreamWriter writer;
        ASSERT_TRUE(writer.open((folder / "abandoned.xml").string()));
        writer.startElement("Items");
    }
    // One entry is items.xml, so neither abandoned.xml nor a temporary file of either writer may
    // remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "an unfinished writer leaves nothing behind";
}

TEST(XmlStreamWriterFile, WritesOnlyWhatReadsBackAsItWasGiven)
{
    // What XML 1.0 carries, escaped where a parser would otherwise change it.
    const std::string kept[] = {"tab\there", "line\nfeed", "carriage\rreturn", "crlf\r\n", "\x7F del",
                                "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", "\xEF\xBF\xBD", "]]> <![CDATA["};
    // What it cannot carry, with the 0-based offset of the first bad byte.
    const std::pair<std::string, std::size_t> refused[] = {
        {std::string("nul\0", 4), 3}, {"bell\x07", 4}, {"\x0B", 0}, {"\x0C", 0}, {"esc\x1B[0m", 3},
        {"\x1F", 0}, {"caf\xE9", 3}, {"ab\xE2\x82", 2}, {"\xC0\xAF", 0}, {"\xED\xA0\x80", 0},
        {"\xF4\x90\x80\x80", 0}, {"\xEF\xBF\xBE", 0}, {"\xEF\xBF\xBF", 0}, {"ok\x80", 2}};
    for (const auto& [text, offset] : refused) {
        // 99 is none of the expected offsets, so a call that never sets it is noticed. For a
        // broken sequence the offset is that of its first byte: "ab\xE2\x82" gives 2, not the end
        // of the text.
        std::size_t bad = 99;
        EXPECT_FALSE(plat::xmlCanCarry(text, &bad)) << text;
        EXPECT_EQ(bad, offset) << text;
    }
    const fs::path folder = qantest::freshFolder("xml-writer-carry");
    const std::string path = (folder / "values.xml").string();
    {
        plat::XmlStreamWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.startElement("Values"));
        // Every value goes through both places because parsers alter them differently: a literal
        // tab or line feed becomes a space in an attribute, a carriage return becomes a line feed
        // in text, and "]]>" may not stand in text unescaped.
        for (const std::string& text : kept) {
            ASSERT_TRUE(writer.startElement("V"));
            EXPECT_TRUE(writer.attribute("a", text)) << text;
            EXPECT_TRUE(writer.text(text)) << text;
            EXPECT_TRUE(writer.endElement());
        }
        // The refusals are gathered in one last element, which must come out empty. It is left
        // open, with Values around it, for finish to close.
        ASSERT_TRUE(writer.startElement("Refused"));
        for (const auto& [text, offset] : refused) {
            EXPECT_FALSE(writer.attribute("a", text)) << text;
            EXPECT_FALSE(writer.text(text)) << text;
        }
        ASSERT_TRUE(writer.finish());
    }
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    auto doc = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
    ASSERT_TRUE(doc->load(path)) << doc->parseError().reason;
    const auto values = doc->documentElement().childElements();
    // Eight kept values, and the Refused element as the ninth.
    ASSERT_EQ(values.size(), std::size(kept) + 1);
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        EXPECT_EQ(values[i].attribute("a"), kept[i]) << i;
        EXPECT_EQ(values[i].directText(), kept[i]) << i;
    }
    // No part of a refused value may have been written, not even the good bytes before the bad
    // one, such as "caf".
    EXPECT_TRUE(values.back().attributes().empty());
    EXPECT_EQ(values.back().directText(), std::nullopt);
}

TEST(XmlDocumentValidate, AgainstItsOwnSubsetOrADtdFileAndNothingElse)
{
    const fs::path folder = qantest::freshFolder("dom-validate");
    writeFile(folder / "items.dtd", "<!ELEMENT Items (Item*)><!ELEMENT Item EMPTY><!ATTLIST Item n CDATA #REQUIRED>");
    std::string reason;
    // An empty path checks against the internal subset, which asks for exactly one <a/> in <r>.
    auto inner = parsed("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><a/></r>");
    EXPECT_TRUE(inner->validate({}, &reason)) << reason;
    // Well formed, so it loads; only the rules of the subset are broken, by <b/> in the place of
    // <a/>.
    auto wrong = parsed("<!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a EMPTY>]><r><b/></r>");
    EXPECT_FALSE(wrong->validate({}, &reason));
    EXPECT_FALSE(reason.empty());
    // Has no DOCTYPE of its own, so the rules can come only from the file passed in.
    auto items = parsed("<Items><Item n='1'/></Items>");
    EXPECT_TRUE(items->validate((folder / "items.dtd").string(), &reason)) << reason;
    // Leaves out n, which the DTD file marks as #REQUIRED.
    auto missing = parsed("<Items><Item/></Items>");
    EXPECT_FALSE(missing->validate((folder / "items.dtd").string(), &reason));
    Listener network;
    // Names an external DTD but declares nothing itself. Validation has to fail rather than fetch
    // the DTD, and the listener shows that neither loading nor validating tried.
    auto remote = parsed("<!DOCTYPE r SYSTEM '" + network.url("r.dtd") + "'><r/>");
    EXPECT_FALSE(remote->validate({}, &reason)) << "no internal subset to check against";
    EXPECT_FALSE(network.reached());
}
