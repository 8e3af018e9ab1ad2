// integration/office/excel/excel9.h — the spreadsheet's response object.
#pragma once

#include "integration/office/framework/appresponse.h"

namespace office {

// Fits the shared response framework to a spreadsheet: a chosen file is embedded or linked on the
// active sheet, saves and prints are only traced, and add-in workbooks are skipped at close.
class ExcelResponse : public AppResponse {
public:
    explicit ExcelResponse(const ClientApi& api = clientApi());

    bool oleInsert(Document& workbook, bool link) override;
    void documentBeforeSave(Document& workbook, bool& cancel) override;
    void documentBeforePrint(Document& workbook, bool& cancel) override;

protected:
    bool skipClose(Document& workbook) override;
};

} // namespace office
