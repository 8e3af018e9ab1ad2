// xmlimport_fuzzer — libFuzzer's entry for the XML import's reader of the file
// a person imports (tests/fuzz/xmlimport_input.h). Seeds:
// tests/data/xmlimport-seeds/; an input found wrong belongs there, where
// services_plugins_tests replays it (XmlImportFile.EverySeedIsReadOrRefused).

#include "services/plugins/tests/fuzz/xmlimport_input.h"
#include "tests/support/fuzz_folder.h"

#include "platform/export.h"

// The reader stage, compiled in.
QAN_EXPORT_C int vyxxml_xmlRead(ClientLib*, plat::HWND context, VyxXmlStatusCallback callback, const char* file,
                                const char* second, const DWORD* validationMode, plat::XmlDocument* document);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18))
        return 0;
    static const qantest::FuzzFolder work("xmlimport_fuzzer");
    xmlimportfuzz::readXmlFile(vyxxml_xmlRead, work.path, data, size);
    return 0;
}
