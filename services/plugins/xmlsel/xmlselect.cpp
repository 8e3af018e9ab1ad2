// services/plugins/xmlsel/xmlselect.cpp — QanInSel, the import chain's
// selection stage. The default selection keeps every item: the document
// stays as the reader left it.

#include "library/plugin/vyxxmlplugin.h"

#include "platform/export.h"
#include "platform/tracelog.h"
#include "platform/xml/xmldom.h"

namespace {

QanTraceLog& trace()
{
    static QanTraceLog log("QanInSel");
    return log;
}

} // namespace

QAN_EXPORT_C int vyxxml_xmlSelect(ClientLib*, plat::HWND, VyxXmlStatusCallback, const DWORD*,
                                  plat::XmlDocument* document)
{
    plat::TraceScope scope(trace(), "vyxxml_xmlSelect");
    plat::tracef(trace(), plat::kTraceDetail, "Return %d", 0);
    // Given back through the document's interface: this stage links nothing
    // of the parser's.
    if (plat::IUnknown* counted = document)
        counted->Release();
    return 0;
}
