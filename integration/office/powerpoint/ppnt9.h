// integration/office/powerpoint/ppnt9.h — the presentation program's
// response object.
#pragma once

#include "integration/office/framework/appresponse.h"

namespace office {

class PowerPointResponse : public AppResponse {
public:
    explicit PowerPointResponse(const ClientApi& api = clientApi());

    bool oleInsert(Document& presentation, bool link) override;
    // Presentations the user closes with the program's own commands are
    // left to the program: no check-in, no add offer.
    void documentBeforeClose(Document&, bool&) override {}

protected:
    bool integratesAtConnect(int presentations) const override { return presentations == 0; }
    UINT integrateQuestionStyle() const override;
    void afterQueryIntegrate() override;
};

} // namespace office
