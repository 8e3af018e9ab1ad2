// integration/api/tests/person.cpp — the person in front of an outside
// program, preloaded into it by the tests: the client's windows that open in
// that program are answered as QAN_APINT_ANSWERS says ("template:button,..."),
// message boxes with OK. Everything that opened is written to stderr.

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
        const int button = std::stoi(pair.substr(colon + 1));
        ui->answer(templateId, [button](plat::DialogDriver& d) { d.press(button); });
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
