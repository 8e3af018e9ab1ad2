// integration/cad/tests/fakeapint.h — a stand-in of the integration API for
// the tables of cases: it answers each request the way a test scripts it
// (the statuses and documents a person's choices in the desktop would give)
// and keeps a copy of every request as it was sent. Built as libQanApInt.so
// and put beside a module under test only; tests only.
#pragma once

#include "integration/api/vyxapint.h"

#include <functional>
#include <string>
#include <vector>

struct DmObj;

struct FakeApiRequest {
    VyxAppIntOperation op;                // as sent
    std::vector<VyxAppIntDoc> documents;  // its entries as sent
};

struct FakeApi {
    int32_t running = 0;                  // what vyxapint_desktopIsRunning answers
    int32_t runningAfterStart = 0;        // and after vyxapint_desktopStart
    int starts = 0;
    // The flag words of the integration settings (at 504, 508) and the most
    // documents (at 512).
    uint32_t cmdFlags = 0, optFlags = 0, maxDocs = 0;
    std::vector<std::string> settingsReadFor;   // "file|library|type" of each read
    // Property-exchange configurations by name, each the whole record.
    std::vector<std::pair<std::string, std::vector<unsigned char>>> exchanges;
    std::vector<FakeApiRequest> requests;
    // Answers a request: sets opStatus and the documents (replaceDocuments).
    std::function<void(VyxAppIntOperation&)> answer;
    // The real API, for the work on profiles.
    void* realApi = nullptr;
};

extern "C" __attribute__((visibility("default"))) FakeApi* fakeapint_state();
using FakeApiState = FakeApi* (*)();
// The entries of the answer: each a local path, with children (each
// "fileName|fileSpec|title") when given.
extern "C" __attribute__((visibility("default"))) void fakeapint_replaceDocuments(
    VyxAppIntOperation* op, const std::vector<std::string>* paths,
    const std::vector<std::vector<std::string>>* children);
using FakeApiReplace = void (*)(VyxAppIntOperation*, const std::vector<std::string>*,
                                const std::vector<std::vector<std::string>>*);
