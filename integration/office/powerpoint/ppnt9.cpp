// integration/office/powerpoint/ppnt9.cpp — the presentation program's
// response object: the framework bound to the presentation program, which
// integrates at connection only when no presentation is open, and puts a
// library document on the first slide as an embedded or linked object.

#include "integration/office/powerpoint/ppnt9.h"

#include "platform/tracelog.h"
#include "platform/winuser.h"

namespace office {

namespace {

const HostTraits kPowerPointTraits = {
    vyxAppIntAppTypePresentation, vyxAppIntHostDocPresentation, "PowerPoint", 13400, 13403, 18029, 18030,
    0 /* information box */, true};

} // namespace

PowerPointResponse::PowerPointResponse(const ClientApi& api) : AppResponse(kPowerPointTraits, api) {}

UINT PowerPointResponse::integrateQuestionStyle() const
{
    return plat::MB_YESNO | plat::MB_ICONQUESTION;
}

void PowerPointResponse::afterQueryIntegrate()
{
    app().activate();
}

bool PowerPointResponse::oleInsert(Document& presentation, bool link)
{
    if (!appIntIsRunning()) {
        traceError(__LINE__, "Error occured with app integration");
        return false;
    }
    // The presentation's folder is where the client puts the copy.
    std::string file;
    if (const InsertCopy copy = chooseInsertCopy(presentation.fullName(), file); copy != InsertCopy::kChosen)
        return copy == InsertCopy::kCancelled;
    const char* step = "Error occured with get_ActivePresentation";
    try {
        Document* active = app().activeDocument();
        if (!active) {
            traceError(__LINE__, step);
            return false;
        }
        step = "Error occured with get_Slides";
        Slides& slides = active->slides();
        step = "Error occured with Item";
        Slide& first = slides.item(1);
        step = "Error occured with get_Shapes";
        Shapes& shapes = first.shapes();
        step = "Error occured with AddOLEObject";
        // Whatever slide is shown, the object goes on the first one, at its
        // top-left corner in the size the object brings.
        shapes.addOLEObject(0, 0, 0, 0, file, link);
        return true;
    } catch (const HostError&) {
        traceError(__LINE__, step);
        return false;
    }
}

} // namespace office
