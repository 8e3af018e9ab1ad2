// integration/api/tests/person.cpp — the person in front of an outside
// program, preloaded into it by the tests: the client's windows that open in
// that program are answered as QAN_APINT_ANSWERS says: "template:steps,...",
// where the steps, joined by "+", are "control=index" (choose that item),
// "control~text" (type it into the field) or a button to press; message
// boxes with OK. Each window answered, and at the
// end everything that opened, is written to stderr.

#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

plat::HeadlessUi* ui = nullptr;

__attribute__((constructor)) void takeTheSeat()
{
    ui = new plat::HeadlessUi;
    ui->answerMessageBoxes(plat::IDOK);
    const char* answers = std::getenv("QAN_APINT_ANSWERS");
    std::istringstream list(answers ? answers : "");
    std::string pair;
    while (std::getline(list, pair, ',')) {
        const auto colon = pair.find(':');
        if (colon == std::string::npos)
            continue;
        const UINT templateId = static_cast<UINT>(std::stoul(pair.substr(0, colon)));
        const std::string steps = pair.substr(colon + 1);
        ui->answer(templateId, [templateId, steps](plat::DialogDriver& d) {
            std::fprintf(stderr, "person answered window %u\n", templateId);
            std::istringstream each(steps);
            for (std::string step; std::getline(each, step, '+');) {
                const auto eq = step.find_first_of("=~");
                if (eq == std::string::npos)
                    d.press(std::stoi(step));
                else if (step[eq] == '~')
                    d.type(std::stoi(step.substr(0, eq)), step.substr(eq + 1));
                else
                    d.select(std::stoi(step.substr(0, eq)), std::stoi(step.substr(eq + 1)));
            }
        });
    }
}

__attribute__((destructor)) void leaveTheSeat()
{
    // What the person saw, for the test to read.
    for (const plat::SeenWindow& w : ui->windows())
        std::fprintf(stderr, "person saw window %u\n", w.templateId);
    for (const auto& box : ui->messageBoxes())
        std::fprintf(stderr, "person saw message %s\n", box.text.c_str());
}

} // namespace
