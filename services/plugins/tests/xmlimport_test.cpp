// services/plugins/tests/xmlimport_test.cpp — the XML import chain and its
// store stage on a Holdfast library on disk: the stages and plug-ins the
// settings ask for with their status texts, items created and then found
// again, DTD enforcement (none, prune, prevent), content files named by
// attributes and ENTITY declarations, and input that tries to reach outside
// the folder of the XML file or to smuggle working attributes in.

#include "services/plugins/tests/xmllibrary.h"
#include "services/plugins/tests/fuzz/xmlimport_input.h"
#include "services/plugins/xmlstore/tests/fuzz/contentpath_input.h"

#include "core/objects/session/docprofile.h"
#include "platform/module.h"
#include "platform/xml/xmldom.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace xmltest;

namespace {

// The check is EXPECT and not ASSERT because a fatal check needs a function that returns void;
// when a load fails the test goes on, so a caller that could meet a null entry has to check it
// before the call.
template <class Entry>
Entry entryOf(const char* module, const char* name)
{
    const plat::ModuleHandle handle = plat::loadModule(module);   // kept for the program
    EXPECT_TRUE(handle) << module << ": " << plat::moduleErrorText();
    return plat::moduleFunction<Entry>(handle, name);
}


// The libFuzzer program's seeds and finds, read by the reader stage's module
// as the chain loads it: loaded and walked, or refused.
TEST(XmlImportFile, EverySeedIsReadOrRefused)
{
    const auto read = entryOf<VyxXmlReadEntry>("QanInRdr", "vyxxml_xmlRead");
    // Fatal, since the loop below would otherwise call through a null pointer.
    ASSERT_TRUE(read);
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_XMLIMPORT_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Binary mode and a string with its own length keep zero bytes and line ends of a seed as
        // they are; for the same reason data() and size() go on as a pair.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        xmlimportfuzz::readXmlFile(read, qantest::freshFolder("xml-import-seed"),
                                   reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // An empty seed folder would run the loop zero times and pass, so a lower bound is checked;
    // add seeds freely, but keep at least this many.
    EXPECT_GE(seeds, 4);
}

// The content path fuzzer's seeds and finds: each resource value names a
// plain file inside the XML file's folder, whole in the command's file
// field, or none (a path longer than the field was once cut to another
// file's name).
TEST(XmlStoreContentPath, EverySeedNamesAFileInsideOrNone)
{
    // One fixture folder serves all seeds, unlike the reader test, which asks for a folder at each
    // seed.
    const fs::path in = contentpathfuzz::makeFixture(qantest::freshFolder("xml-content-path-seed"));
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_CONTENTPATH_SEEDS)) {
        // Adds the seed's file name to any failure raised inside readValue, which sees only the
        // bytes.
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        contentpathfuzz::readValue(in, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 8);
    // The fixture's own files are found, so the seeds reach past the refusals.
    EXPECT_EQ(xmlstr::contentFileInFolder("sub\\b.tif", in.string(), xmlplg::kPathChars),
              (in / "sub" / "b.tif").string());
    // The answer is not simply the folder plus the value: same.tif has to come back as the path of
    // a.tif, so callers must use the returned path and not build their own.
    EXPECT_EQ(xmlstr::contentFileInFolder("same.tif", in.string(), xmlplg::kPathChars), (in / "a.tif").string());
}

// Classes: assemblies (unique by number) of parts (unique by number, at
// most one per assembly under the "Single" map) and sheets (no unique
// attributes).
class ImportLibrary : public XmlLibrary {
public:
    // Rows refer to each other by plain strings: the components and the DTD name classes, the maps
    // name classes and the update In. A renamed entry has to be changed in all of them.
    explicit ImportLibrary(const std::string& name) : XmlLibrary(name)
    {
        addClass("Assembly", {"Number"});
        addClass("Part", {"Number"});
        addClass("Sheet");
        // The 0 and 1 are the limits for Parts that the enforcement test exceeds with two parts
        // under one assembly.
        addComponents({{"Assemblies", "Assembly"}, {"Parts", "Part", 0, 1}, {"Sheets", "Sheet"}});
        addDtd("Assembly", {"Parts", "Sheets"});
        // Each pair is a target property and the attribute it is filled from: Number='A-100' ends
        // up in the property Number, Seq='4' in the sequence of the link to the parent, and the
        // element's own text in Code.
        addUpdate("In", {{"%DcTitle%", "%Title%"},
                         {"%Number%", "%Number%"},
                         {"%QuorlResource%", "%File%"},
                         {"%QuorlSequence%", "%Seq%"},
                         {"%QuorlPrimary%", "%Primary%"},
                         {"%Code%", "%ElementText%"}});
        addMap("Items", {{"Assembly", "Assembly", "In"}, {"Part", "Part", "In"}, {"Sheet", "Sheet", "In"}});
        addMap("Deep", {{"Assembly", "Assembly", "In", {}, 3, 1}, {"Part", "Part", "In"}, {"Sheet", "Sheet", "In"}});
        // Differs from Items by the 1 at the end of each row, with which an item found by its
        // Number keeps its values; AnExistingItemIsLeftAsItIsWhenItsRowSaysSo relies on it.
        addMap("Keep", {{"Assembly", "Assembly", "In", {}, 1}, {"Part", "Part", "In", {}, 1},
                        {"Sheet", "Sheet", "In", {}, 1}});
    }

};

// The tests share one library, and what one of them stores is still there for the next. Give each
// test its own titles and numbers: a reused Number would find and update another test's item, and
// the exact counts from titled() would break.
class XmlImport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library_ = new ImportLibrary("xml-import"); }
    // The pointer goes back to null after the delete, so nothing can reach the old library when
    // the suite is set up again, as with a repeated run.
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    static ImportLibrary* library_;

    // Stores the document text through the store stage alone, with the
    // folder and the map; the document afterwards, for a look at it.
    static plat::XmlDocumentRef store(const std::string& xml, const fs::path& folder, const std::string& map,
                                      DWORD enforcement, int* result)
    {
        // Static, so the module is loaded and the entry looked up on the first call only.
        static const auto entry = entryOf<VyxXmlStoreEntry>("QanInStr", "vyxxml_xmlStore");
        auto doc = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
        plat::XmlLoadOptions options;
        options.jobFolder = folder.string();
        EXPECT_TRUE(doc->loadXml(xml, options)) << doc->parseError().reason;
        // The block the stage reads is laid out by hand: the map name from byte 0 in a field of
        // 65, then the enforcement DWORD at 68, the next multiple of four, so 68 + 4 = 72 bytes.
        // Zero filling leaves the gap and the tail of the name defined.
        char settings[72] = {};
        vyxutil_utlSafeStrcpy(settings, 65, map.c_str());
        // Copied bytewise because a char array need not be aligned for a DWORD.
        std::memcpy(settings + 68, &enforcement, sizeof enforcement);
        *result = entry(library_->lib(), {}, StatusLog::callback, settings, doc.share(),
                        (folder.string() + "/").c_str());
        // The stage got a reference of its own through share(), so this one still holds the
        // document and the caller sees the marks the stage left in it.
        return doc;
    }
};
ImportLibrary* XmlImport::library_ = nullptr;

} // namespace

// Both assemblies carry the Number A-100, the class's unique property, so the second element finds
// the item the first one made and changes its title. That is why no item called Twice one is left
// at the end.
TEST_F(XmlImport, TheSameItemTwiceIsCreatedThenUpdatedAndOnlyItsIdMarkRemains)
{
    const fs::path folder = qantest::freshFolder("xml-import-twice");
    // Lies in a subfolder, so the relative path in File has to be resolved against the import
    // folder.
    writeText(folder / "files" / "pump.dwg", "pump drawing");
    StatusLog status;
    int result = -1;
    // QuorlChildren and QuorlIsNew are working attributes planted in the input; the stage must
    // drop them and not act on them.
    auto doc = store("<Batch>"
                     "<Assembly Title='Twice one' Number='A-100' File='files/pump.dwg' QuorlChildren='0x4141'>"
                     "<Part Title='Twice part' Number='P-1' Seq='4' Primary='true'/></Assembly>"
                     "<Assembly Title='Twice two' Number='A-100' QuorlIsNew='1'/>"
                     "</Batch>",
                     folder, "Items", 0, &result);
    EXPECT_EQ(result, 0);
    const auto made = library_->titled("Twice two");
    ASSERT_EQ(made.size(), 1u) << "one item, created for the first element and updated by the second";
    EXPECT_TRUE(library_->titled("Twice one").empty());
    // The second element names no file, and the update must leave the content from the first in
    // place.
    EXPECT_EQ(library_->content(made[0]), "pump drawing");
    std::size_t creates = 0;
    // rfind with position 0 matches only at the start of a line, so lines that merely mention the
    // text further on are not counted.
    for (const std::string& line : status.lines)
        creates += line.rfind("Creating an item of the class Assembly", 0) == 0;
    EXPECT_EQ(creates, 1u);
    EXPECT_TRUE(status.has("An item of the class Assembly made by this import was found"));
    EXPECT_TRUE(status.has("Updating the item"));

    const auto parts = library_->titled("Twice part");
    ASSERT_EQ(parts.size(), 1u);
    std::vector<xmlplg::ChildLink> links;
    ASSERT_EQ(xmlplg::fetchChildren(links, library_->lib(), made[0], {}), S_OK);
    // The second element has no children, yet the link made under the first one stays; an update
    // does not take away links that its element leaves out.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].sequence, 4);
    // Tested as a bit, since a link can carry other flags beside it.
    EXPECT_TRUE(links[0].linkFlags & xmlplg::kLinkPrimary);
    EXPECT_EQ(links[0].relation, xmlplg::kXmlRelation);

    // Only the id marks of existing items stay: the input's own working
    // attributes went before the walk.
    for (const plat::XmlNode& e : doc->documentElement().childElements()) {
        for (const auto& [name, value] : e.attributes())
            EXPECT_TRUE(name != "QuorlIsNew" && name != "QuorlChildren") << name << "=" << value;
    }
    // Made in this import, the item was new to pass one: no id mark. Met
    // in a second import it exists, and keeps its mark.
    EXPECT_FALSE(doc->documentElement().childElements()[1].attribute("QuorlDocId").has_value());
    // A fresh document has no memory of the first import, so the match can come only from the
    // Number kept in the library. The assembly is the top element here, which is why the mark is
    // looked for on documentElement() itself.
    auto again = store("<Assembly Title='Twice two' Number='A-100'/>", folder, "Items", 0, &result);
    EXPECT_EQ(result, 0);
    // made[0] was read after the first import, so equal ids prove it is the same item and not a
    // new one with the same title.
    EXPECT_EQ(again->documentElement().attribute("QuorlDocId"), xmlplg::docIdText(made[0], '|'));
    EXPECT_EQ(again->documentElement().attribute("QuorlIsNew"), std::nullopt);
    EXPECT_EQ(library_->titled("Twice two").size(), 1u);
}

// Everything an import stores, written out: every property of each item
// the document names and its children by title, with their sequence, link
// flags and relation. A class row with a template and two profile updates
// (one appending to the template's value, one clearing a value), items
// met twice in one document, an item that was there before the import and
// sheets of no unique property.
TEST(XmlImportStored, AnImportStoresTheValuesAndLinksItAlwaysStored)
{
    // A library of its own, because the classes are set up differently: parts have no limit here
    // and may hold sheets, and assemblies start from a template.
    XmlLibrary library("xml-import-stored");
    library.addClass("Assembly", {"Number"});
    library.addClass("Part", {"Number"});
    library.addClass("Sheet");
    library.addComponents({{"Assemblies", "Assembly"}, {"Parts", "Part"}, {"Sheets", "Sheet"}});
    library.addDtd("Assembly", {"Parts"});
    library.addDtd("Part", {"Sheets"});
    {
        // Each pair is a property name and its starting value. In the expected text both
        // assemblies show FirstName=Ada from here, while LastName reads -first and -second.
        Cfg tpl(vyxDmObjTypeDocTemplateCfg, "Starter");
        put(tpl.as<DocTemplateCfg>().pairs[0].achFirst, "FirstName");
        put(tpl.as<DocTemplateCfg>().pairs[0].achSecond, "Ada");
        put(tpl.as<DocTemplateCfg>().pairs[1].achFirst, "LastName");
        put(tpl.as<DocTemplateCfg>().pairs[1].achSecond, "Template");
        library.store(tpl);
    }
    library.addUpdate("In", {{"%DcTitle%", "%Title%"},
                             {"%Number%", "%Number%"},
                             {"%QuorlSequence%", "%Seq%"},
                             {"%QuorlPrimary%", "%Primary%"},
                             {"%Code%", "%ElementText%"}});
    // The LastName row adds to what is there. Part P-2 starts with Old and gets -p2, giving
    // Old-p2; part P-1 is met twice and gets -p1 and then -again, giving -p1-again.
    library.addUpdate("More", {{"%LastName%", "-%Who%", 3, 1}, {"%FirstName%", "%Gone%", 3, 3}});
    library.addMap("Items", {{"Assembly", "Assembly", "In", "More", 3, 0, "Starter"},
                             {"Part", "Part", "In", "More"},
                             {"Sheet", "Sheet", "In"}});
    // Stored before the import with the same Number as the document's second part, so that element
    // has to update this item and replace its title.
    const DocId before = library.add("Part", {{"DcTitle", "Part two, before"}, {"Number", "P-2"}, {"LastName", "Old"}});
    // Without this item the import would create P-2 anew and the update of an older item would go
    // untested. The cast is there because the function takes a pointer to non-const.
    ASSERT_FALSE(vyxdmobj_DocIdIsEmpty(const_cast<DocId*>(&before)));

    const fs::path folder = qantest::freshFolder("xml-import-stored");
    // P-1 stands under both assemblies with different sequences. It becomes one item with two
    // links: 2 under the first assembly, 5 under the second. The two sheets share one parent, so
    // there the single link ends with the later sequence, 2.
    writeText(folder / "in.xml",
              "<Batch>"
              "<Assembly Title='Assembly one' Number='A-1' Who='first' Gone='x'>pump"
              "<Part Title='Part one' Number='P-1' Seq='2' Primary='true' Who='p1'>"
              "<Sheet Title='Sheet' Seq='1'/><Sheet Title='Sheet' Seq='2'>second</Sheet></Part>"
              "<Part Title='Part two' Number='P-2' Seq='1' Who='p2'/></Assembly>"
              "<Assembly Title='Assembly two' Number='A-2' Who='second'>"
              "<Part Title='Part one again' Number='P-1' Seq='5' Primary='no' Who='again'/></Assembly>"
              "</Batch>");
    XmlLibrary::ImportSettings settings;
    settings.map = "Items";
    library.addImportSettings("Stored", settings);
    // Goes through the whole chain from a file on disk, where the store helper above would hand a
    // parsed document straight to the last stage.
    static const auto entry = entryOf<VyxXmlImportEntry>("QanXMLIn", "vyxxml_xmlImport");
    StatusLog status;
    ASSERT_EQ(entry(library.lib(), {}, StatusLog::callback, (folder / "in.xml").c_str(), "", "Stored"), S_OK);

    std::string stored;
    // The fixed list gives the text a stable order. Part one and Part two, before are asked for on
    // purpose: their items were retitled, so neither may add a line to the expected text.
    for (const char* title : {"Assembly one", "Assembly two", "Part one", "Part one again", "Part two",
                              "Part two, before", "Sheet"}) {
        for (const DocId& id : library.titled(title)) {
            stored += title + std::string(":");
            for (const std::string& p : kProperties)
                stored += " " + p + "=" + library.value(id, p);
            std::vector<xmlplg::ChildLink> links;
            EXPECT_EQ(xmlplg::fetchChildren(links, library.lib(), id, {}), S_OK);
            // Links are written in the order fetchChildren gives them, which is not by sequence:
            // the first assembly lists sequence 2 before sequence 1. Flags 216 are 88 plus 128,
            // and the extra 128 shows on the one link whose element says Primary='true'.
            for (const xmlplg::ChildLink& l : links)
                stored += "\n  child " + library.value(l.child, "DcTitle") + " sequence " +
                          std::to_string(l.sequence) + " flags " + std::to_string(l.linkFlags) + " relation " +
                          std::to_string(l.relation);
            stored += "\n";
        }
    }
    // The second sheet has the first one's (empty) unique values, so it is
    // the first sheet found again and updated; the part met twice keeps
    // its first link's place under the first assembly.
    EXPECT_EQ(stored, "Assembly one: FileName= DcTitle=Assembly one DocClass=Assembly Number=A-1 FirstName=Ada "
                      "LastName=-first Code=pump\n"
                      "  child Part one again sequence 2 flags 216 relation 6\n"
                      "  child Part two sequence 1 flags 88 relation 6\n"
                      "Assembly two: FileName= DcTitle=Assembly two DocClass=Assembly Number=A-2 FirstName=Ada "
                      "LastName=-second Code=\n"
                      "  child Part one again sequence 5 flags 88 relation 6\n"
                      "Part one again: FileName= DcTitle=Part one again DocClass=Part Number=P-1 FirstName= "
                      "LastName=-p1-again Code=\n"
                      "  child Sheet sequence 2 flags 88 relation 6\n"
                      "Part two: FileName= DcTitle=Part two DocClass=Part Number=P-2 FirstName= LastName=Old-p2 Code=\n"
                      "Sheet: FileName= DcTitle=Sheet DocClass=Sheet Number= FirstName= LastName= Code=second\n");
}

TEST_F(XmlImport, AnExistingItemIsLeftAsItIsWhenItsRowSaysSo)
{
    const fs::path folder = qantest::freshFolder("xml-import-keep");
    int result = -1;
    // Creates the item under the Items map, so that the second import has something to leave
    // alone.
    store("<Assembly Title='Kept title' Number='K-1'>first</Assembly>", folder, "Items", 0, &result);
    ASSERT_EQ(result, 0);
    // Made after the first import, so that its lines come from the second one alone.
    StatusLog status;
    store("<Assembly Title='Kept title' Number='K-1'>second</Assembly>", folder, "Keep", 0, &result);
    EXPECT_EQ(result, 0);
    const auto kept = library_->titled("Kept title");
    ASSERT_EQ(kept.size(), 1u);
    // The title is the same in both documents, so Code is the value that tells whether the second
    // import wrote anything.
    EXPECT_EQ(library_->value(kept[0], "Code"), "first");
    EXPECT_FALSE(status.has("Updating the item"));
}

// With two items of the same Number the stage cannot tell which one is meant, so it must neither
// pick one nor create a third; it reports the element and fails.
TEST_F(XmlImport, AnElementMatchingTwoItemsStoresNothingAndSaysSo)
{
    // Added directly to the library, because an import would have merged the second into the first
    // by its Number.
    library_->add("Assembly", {{"DcTitle", "Dup one"}, {"Number", "DUP"}});
    library_->add("Assembly", {{"DcTitle", "Dup two"}, {"Number", "DUP"}});
    StatusLog status;
    int result = -1;
    store("<Assembly Title='Dup three' Number='DUP'/>", qantest::freshFolder("xml-import-dup"), "Items", 0, &result);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_TRUE(status.has("1 items could not be stored"));
    EXPECT_TRUE(library_->titled("Dup three").empty());
    EXPECT_EQ(library_->titled("Dup one").size(), 1u);
}

// The modes are 0 for none, 1 for prune and 2 for prevent. Each case uses the same assembly with
// one part too many under its own title, so the cases cannot find each other's items.
TEST_F(XmlImport, EnforcementNonePruneAndPrevent)
{
    // Two parts where the assembly may hold one.
    const std::string two = "<Assembly Title='%s' Number='%s'><Part Title='%s a' Number='%s-a'/>"
                            "<Part Title='%s b' Number='%s-b'/></Assembly>";
    // Puts the title into all six places: Loose gives the parts Loose a and Loose b with the
    // numbers Loose-a and Loose-b. The numbers must differ, or the second part would be found as
    // the first. The search starts over after each replacement, so a title containing the
    // placeholder itself would never end.
    const auto assembly = [&](const std::string& title) {
        std::string out = two;
        for (std::size_t at; (at = out.find("%s")) != std::string::npos;)
            out.replace(at, 2, title);
        return out;
    };
    const fs::path folder = qantest::freshFolder("xml-import-enforce");
    // Prune takes out the whole assembly and not just the surplus part. Under Batch the import
    // still succeeds with 0; where the assembly is the top element nothing would be left, so the
    // document is rejected as with prevent.
    struct Case {
        const char* what;
        DWORD mode;
        std::string xml;
        int result;
        bool stored;
        bool prunedText;
    } cases[] = {
        {"none stores everything", 0, assembly("Loose"), 0, true, false},
        {"prune removes the item under its container", 1, "<Batch>" + assembly("Pruned") + "</Batch>", 0, false, true},
        {"prune of the top element rejects the document", 1, assembly("TopPruned"), E_FAIL, false, false},
        {"prevent rejects the document", 2, "<Batch>" + assembly("Prevented") + "</Batch>", E_FAIL, false, false},
    };
    for (const Case& c : cases) {
        StatusLog status;
        int result = -1;
        store(c.xml, folder, "Items", c.mode, &result);
        EXPECT_EQ(result, c.result) << c.what;
        // Cuts the assembly's title out of the document. For Loose, Title=' is found at 10 and '
        // Number at 22, so the text starts at 17 and is 22 - 10 - 7 = 5 characters long. With a
        // Batch around it the first title found is still the assembly's.
        const std::string title = c.xml.substr(c.xml.find("Title='") + 7, c.xml.find("' Number") - c.xml.find("Title='") - 7);
        EXPECT_EQ(library_->titled(title).size(), c.stored ? 1u : 0u) << c.what;
        EXPECT_EQ(library_->titled(title + " a").size(), c.stored ? 1u : 0u) << c.what;
        EXPECT_EQ(status.has("does not fit under Batch and was removed"), c.prunedText) << c.what;
        // The text belongs to a rejected document. A prune under Batch must not write it, although
        // its only assembly was dropped.
        EXPECT_EQ(status.has("nothing was stored"), c.result != 0) << c.what;
    }
}

TEST_F(XmlImport, ContentFilesComeFromInsideTheFolderOnly)
{
    const fs::path folder = qantest::freshFolder("xml-import-files");
    writeText(folder / "drawings" / "a.dwg", "entity drawing");
    // The file really exists next to the folder, so an item without its content shows a refusal
    // and not just a missing file.
    writeText(folder.parent_path() / "outside-secret.dwg", "SECRET");
    const std::string absoluteOutside = (folder.parent_path() / "outside-secret.dwg").string();
    const std::string absoluteInside = (folder / "drawings" / "a.dwg").string();
    StatusLog status;
    int result = -1;
    // The ATTLIST makes File an ENTITY attribute, so its value is the name of a declaration:
    // sheet1 leads to drawings/a.dwg, and far to the file one folder up.
    store("<!DOCTYPE Batch [\n"
          "<!NOTATION dwg SYSTEM 'cad'>\n"
          "<!ENTITY sheet1 SYSTEM 'drawings/a.dwg' NDATA dwg>\n"
          "<!ENTITY far SYSTEM '../outside-secret.dwg' NDATA dwg>\n"
          "<!ATTLIST Assembly File ENTITY #IMPLIED>\n"
          "]>\n"
          "<Batch>"
          "<Assembly Title='By entity' Number='E-1' File='sheet1'>code &amp; text</Assembly>"
          "<Assembly Title='By far entity' Number='E-2' File='far'/>"
          "</Batch>",
          folder, "Items", 0, &result);
    EXPECT_EQ(result, 0);
    // There is no DTD here, so File is read as a path: one with dots, one absolute path outside
    // the folder and one absolute path inside it.
    store("<Batch>"
          "<Assembly Title='By dots' Number='F-1' File='../outside-secret.dwg'/>"
          "<Assembly Title='By absolute outside' Number='F-2' File='" +
              absoluteOutside +
              "'/>"
              "<Assembly Title='By absolute inside' Number='F-3' File='" +
              absoluteInside + "'/>"
                               "</Batch>",
          folder, "Items", 0, &result);
    EXPECT_EQ(result, 0);
    const auto byEntity = library_->titled("By entity");
    ASSERT_EQ(byEntity.size(), 1u);
    EXPECT_EQ(library_->content(byEntity[0]), "entity drawing");
    EXPECT_EQ(library_->value(byEntity[0], "Code"), "code & text") << "the element's text row";
    // A refused file costs the item its content only: each of the three is still created, and both
    // imports return 0.
    for (const char* title : {"By far entity", "By dots", "By absolute outside"}) {
        const auto ids = library_->titled(title);
        ASSERT_EQ(ids.size(), 1u) << title;
        EXPECT_NE(library_->content(ids[0]), "SECRET") << title;
    }
    const auto inside = library_->titled("By absolute inside");
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(library_->content(inside[0]), "entity drawing") << "a full path inside the folder, as the export writes";
    // The log covers both imports, so one refusal among the three is enough for this check.
    EXPECT_TRUE(status.has("is not a file inside the folder of the XML file"));
}

TEST_F(XmlImport, TheChainRunsTheStagesAndPlugInsItsSettingsName)
{
    const auto import = entryOf<VyxXmlImportEntry>("QanXMLIn", "vyxxml_xmlImport");
    const fs::path folder = qantest::freshFolder("xml-import-chain");
    writeText(folder / "in.xml", "<Batch><Assembly Title='Chained' Number='C-1' File='c.txt'/></Batch>");
    writeText(folder / "c.txt", "chained content");
    // Sheet is never closed, so the reader has to fail on this file.
    writeText(folder / "bad.xml", "<Batch><Sheet></Batch>");

    XmlLibrary::ImportSettings all;
    all.map = "Items";
    library_->addImportSettings("All", all);
    // Starts as a copy of the working settings with every stage then switched off, so the map is
    // still named but nothing may run.
    XmlLibrary::ImportSettings none = all;
    for (DWORD& s : none.stages)
        s = 0;
    library_->addImportSettings("None", none);
    XmlLibrary::ImportSettings named = all;
    // The first index is the stage, 0 for the reader and 1 for the filter; the second is the slot.
    // A name with no configuration is reported, and the chain still goes on to the reader.
    named.before[0][0] = "No such plug-in";
    // Must not show up in the log for bad.xml: what follows a stage is not reached once the stage
    // has failed.
    named.after[0][1] = "After reader";
    named.before[1][0] = "Filter before";
    named.processor[1] = "Filter processor";
    named.after[1][2] = "Filter after";
    library_->addImportSettings("Named", named);
    XmlLibrary::ImportSettings noReader = all;
    noReader.stages[0] = 0;
    library_->addImportSettings("No reader", noReader);
    // Stored under its first 64 characters but asked for with all 70, so the settings are found
    // only if the chain cuts the name to the same length.
    const std::string longName(70, 'L');
    library_->addImportSettings(longName.substr(0, 64), none);

    struct Case {
        const char* what;
        std::string settings;
        const char* file;
        int result;
        std::vector<std::string> expected;   // the status texts, in order, that must be among them
        std::vector<std::string> absent;
    } cases[] = {
        {"all stages off", "None", "in.xml", 0, {"XML import with the settings None"}, {"Reader:", "Storage:"}},
        {"every stage by default",
         "All",
         "in.xml",
         0,
         {"Reader: reading the XML file", "Filter: no stage processor is named", "Selection: selecting the items",
          "Storage: storing the items", "Creating an item of the class Assembly"},
         {}},
        {"a reader that fails ends the chain",
         "Named",
         "bad.xml",
         E_FAIL,
         {"The plug-in configuration No such plug-in was not found", "is not well-formed XML"},
         {"After reader", "Filter:", "Selection:", "Storage:"}},
        {"the filter's names are only named",
         "Named",
         "in.xml",
         E_FAIL,
         {"Filter: the plug-in Filter before before the stage is named",
          "Filter: the stage processor Filter processor is named",
          "Filter: the plug-in Filter after after the stage is named"},
         {"Filter before was not found"}},
        {"no reader: the store finds an empty document",
         "No reader",
         "in.xml",
         E_FAIL,
         {"Storage: storing the items", "the document has no document element"},
         {"Reader:"}},
        {"a settings name cut to 64 characters", longName, "in.xml", 0,
         {"XML import with the settings " + longName.substr(0, 64)}, {}},
    };
    for (const Case& c : cases) {
        StatusLog status;
        const std::string file = (folder / c.file).string();
        EXPECT_EQ(import(library_->lib(), {}, StatusLog::callback, file.c_str(), "", c.settings.c_str()), c.result)
            << c.what;
        // Not reset between the texts, which is what enforces their order: each search starts on
        // the line after the last match. One line can therefore satisfy only one text, and after a
        // missing text the later ones fail too.
        std::size_t at = 0;
        for (const std::string& text : c.expected) {
            bool found = false;
            for (; at < status.lines.size() && !found; ++at)
                found = status.lines[at].find(text) != std::string::npos;
            // The lambda joins the whole log for the message; it runs only when the check fails,
            // since the streamed part is not evaluated otherwise.
            EXPECT_TRUE(found) << c.what << ": " << text << "\n" << [&] {
                std::string all;
                for (const std::string& l : status.lines)
                    all += l + "\n";
                return all;
            }();
        }
        // Searched in the whole log without regard to order, because these texts may not appear
        // anywhere.
        for (const std::string& text : c.absent)
            EXPECT_FALSE(status.has(text)) << c.what << ": " << text;
    }
    const auto chained = library_->titled("Chained");
    ASSERT_GE(chained.size(), 1u);
    EXPECT_EQ(library_->content(chained[0]), "chained content");
}

TEST(XmlSelection, AcceptsAnyDocumentAndGivesItsReferenceBack)
{
    const auto select = entryOf<VyxXmlSelectEntry>("QanInSel", "vyxxml_xmlSelect");
    auto doc = plat::XmlDocumentRef::adopt(plat::XmlDocument::create());
    // Taken before share() adds the reference meant for the stage. An equal count afterwards shows
    // that the stage gave that reference back; a leak would leave it one higher.
    const ULONG before = doc->refCount();
    const DWORD option = 0;
    // Runs without a library or a status callback, so the stage must not need either of them.
    EXPECT_EQ(select(nullptr, {}, nullptr, &option, doc.share()), 0);
    EXPECT_EQ(doc->refCount(), before);
    // With neither document nor settings the stage still has to report success.
    EXPECT_EQ(select(nullptr, {}, nullptr, nullptr, nullptr), 0);
}
