// integration/office/excel/excel9.cpp — the spreadsheet's response object:
// the framework bound to the spreadsheet, add-in workbooks left alone, and a
// library document put on the active sheet as an embedded or linked object.

#include "integration/office/excel/excel9.h"

#include "platform/tracelog.h"
#include "platform/winuser.h"

namespace office {

namespace {

const HostTraits kExcelTraits = {
    vyxAppIntAppTypeSpreadsheet, vyxAppIntHostDocSpreadsheet, "Excel", 13200, 13203, 18025, 18026,
    plat::MB_ICONSTOP, true};

} // namespace

ExcelResponse::ExcelResponse(const ClientApi& api) : AppResponse(kExcelTraits, api) {}

bool ExcelResponse::skipClose(Document& workbook)
{
    return workbook.isAddin();
}

void ExcelResponse::documentBeforeSave(Document& workbook, bool&)
{
    try {
        trace(plat::kTraceDetail, "WorkbookBeforeSave [%s]", workbook.name().c_str());
    } catch (const HostError& e) {
        showHostError(e);
    }
}

void ExcelResponse::documentBeforePrint(Document& workbook, bool&)
{
    try {
        trace(plat::kTraceDetail, "WorkbookBeforePrint [%s]", workbook.name().c_str());
    } catch (const HostError& e) {
        showHostError(e);
    }
}

bool ExcelResponse::oleInsert(Document& workbook, bool link)
{
    if (!appIntIsRunning())
        return false;
    // A workbook's name has no folder: the copy goes to the client's own.
    std::string file;
    if (const InsertCopy copy = chooseInsertCopy(workbook.name(), file); copy != InsertCopy::kChosen)
        return copy == InsertCopy::kCancelled;
    // Not a worksheet: the click's handler shows the host's error.
    OleObjects& objects = app().activeSheet().oleObjects();
    try {
        OleObject& embedded = objects.add(file, false);
        if (link) {
            // The linked object replaces the embedded one.
            objects.add(file, true);
            embedded.invoke(kOleObjectDelete);
        }
    } catch (const HostError& e) {
        trace(plat::kTraceError, "OLEObjects.Add failed. [HRESULT: 0x%X]", static_cast<unsigned>(e.hr));
    }
    return true;
}

} // namespace office
