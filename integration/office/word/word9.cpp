// integration/office/word/word9.cpp — the word processor's response object:
// the framework bound to the word processor, its close rule, its add and
// insert steps, and the field refresh after a property is written.

#include "integration/office/word/word9.h"

#include "integration/office/framework/readers.h"
#include "platform/winuser.h"

#include <cstdio>

namespace office {

namespace {

const HostTraits kWordTraits = {
    vyxAppIntAppTypeWordProcessor, vyxAppIntHostDocWordProcessor, "Word", 13500, 13503, 18031, 18032,
    0 /* information box */, false /* the word processor keeps no trace */};

// refreshStoryFields indexes this by storyKind minus 1, so the order must match the kinds that
// refreshPropertyFields passes: footers are kind 3 and get 13507.
constexpr UINT kLockedStoryText[] = {13121, 13506, 13507};   // main text, headers, footers

} // namespace

WordResponse::WordResponse(const ClientApi& api) : AppResponse(kWordTraits, api) {}

void WordResponse::afterQueryIntegrate()
{
    // The word processor comes back to the front after the desktop or its
    // login showed.
    app().activate();
}

bool WordResponse::skipClose(Document& document)
{
    // Both start as true, so a property the host fails to give counts as true. If the first read
    // fails and the second gives false, the document is not skipped.
    bool master = true, sub = true;
    try {
        master = document.isMasterDocument();
    } catch (const HostError&) {
    }
    try {
        sub = document.isSubdocument();
    } catch (const HostError&) {
    }
    return master && sub;
}

uint32_t WordResponse::extraOperationFlags(int op) const
{
    return op == vyxAppIntOpCmdAddDocument ? VYXAPPINT_OP_ASK_COPY : 0;
}

void WordResponse::readEntryOptions(const ProfileUpdateEntry& source, ExchangeEntry& entry) const
{
    // Each option is a three-bit field: refresh in bits 0 to 2, add in bits 3 to 5. With dwFlags2
    // 0x11 the refresh field is 1 and stays 1, the add field is 2 and becomes 3. Other raw values
    // become 0.
    auto option = [](DWORD raw) { return raw == 1 ? 1 : raw == 2 ? 3 : 0; };
    entry.addOption = option((source.dwFlags2 >> 3) & 0x7);
    entry.refreshOption = option(source.dwFlags2 & 0x7);
}

bool WordResponse::fileClose(Document& document, bool closing)
{
    // Read before any step below can close the document; both paths that close it return this
    // value.
    const bool below10 = hostMajorVersion() < 10;
    std::string name = document.name(), fullName = document.fullName();
    // Equal names mean the document has no path yet, as with a new "Document1". Only such a
    // document with unsaved changes is asked about here.
    if (!document.saved() && name == fullName) {
        const UINT question = name.find(' ') != std::string::npos ? 13160 : 13161;
        const int answer = ask(question, 13500, plat::MB_YESNOCANCEL | plat::MB_ICONEXCLAMATION, {name});
        if (answer == plat::IDYES) {
            try {
                document.save();
            } catch (const HostError&) {
                // A failed save ends the close with the document still open and its changes still
                // unsaved.
                return false;
            }
        } else if (answer == plat::IDNO) {
            // Marks the document as saved so that its changes no longer count as pending. When not
            // closing, control falls through, the names are still equal, and the result is true.
            document.setSaved(true);
            if (closing) {
                closeSelf(document, false);
                return below10;
            }
        } else if (answer == plat::IDCANCEL) {
            return false;
        }
        // A save may have given the document a path, so both names are read again before the test
        // below.
        name = document.name();
        fullName = document.fullName();
    }
    if (fullName == name)
        return true;
    // Only a document with a path gets here. The left-open step runs only when this call returns 0
    // and the caller is closing.
    if (appIntDocClose(fullName, document) == 0 && closing)
        closeLeftOpen(document);
    return below10;
}

bool WordResponse::oleInsert(Document& document, bool link)
{
    if (!appIntIsRunning())
        return false;
    std::string file;
    // A cancelled choice returns true, the same as a finished insert; any other outcome without a
    // chosen file returns false.
    if (const InsertCopy copy = chooseInsertCopy(document.name(), file); copy != InsertCopy::kChosen)
        return copy == InsertCopy::kCancelled;
    try {
        document.addOLEObject(file, link);
        return true;
    } catch (const HostError&) {
        return false;
    }
}

// The value is written first and the fields are refreshed after it. When the name cannot be used
// or the write fails, the user decides: yes gives S_OK without a refresh, anything else E_FAIL.
HRESULT WordResponse::appPropertyStore(Document& document, const ExchangeEntry& entry, Property& property,
                                       const std::string& value, int& refreshAnswer)
{
    const std::optional<std::string> name = trimAppPropString(entry.appSpec);
    if (!name)
        return ask(13162, 13101, plat::MB_YESNO | plat::MB_ICONEXCLAMATION, {entry.appSpec}) == plat::IDYES ? S_OK
                                                                                                          : E_FAIL;
    try {
        property.setValue(PropValue::ofText(value));
    } catch (const HostError&) {
        return ask(13111, 13101, plat::MB_YESNO | plat::MB_ICONEXCLAMATION, {*name}) == plat::IDYES ? S_OK : E_FAIL;
    }
    if (entry.refreshOption == 1) {
        // refreshAnswer carries over between calls that share the variable. Yes means ask again
        // for this property, All means refresh without asking, and anything else skips the
        // refresh. So an answer of All here silences the question for later properties. Option 3
        // refreshes without looking at it.
        if (refreshAnswer == kAnswerYes) {
            refreshAnswer = askYesAllNone(13505, *name);
            if (refreshAnswer != kAnswerYes && refreshAnswer != kAnswerAll)
                return S_OK;
        } else if (refreshAnswer != kAnswerAll) {
            return S_OK;
        }
    } else if (entry.refreshOption != 3) {
        return S_OK;
    }
    return FAILED(refreshPropertyFields(*name, document)) ? E_FAIL : S_OK;
}

HRESULT WordResponse::refreshPropertyFields(const std::string& name, Document& document)
{
    try {
        // The main text comes first, so it is already done if the section count below cannot be
        // read; that failure still ends in S_OK. A host error elsewhere stops the walk and its
        // code is returned.
        refreshStoryFields(name, document.fields(), 1);
        int sections = 0;
        try {
            sections = document.sectionCount();
        } catch (const HostError&) {
            return S_OK;
        }
        // Sections, headers, footers and fields are all counted from 1.
        for (int s = 1; s <= sections; ++s) {
            Section& section = document.section(s);
            const int headers = section.headerCount();
            for (int h = 1; h <= headers; ++h)
                refreshStoryFields(name, section.headerFields(h), 2);
            const int footers = section.footerCount();
            for (int f = 1; f <= footers; ++f)
                refreshStoryFields(name, section.footerFields(f), 3);
        }
        return S_OK;
    } catch (const HostError& e) {
        return e.hr;
    }
}

HRESULT WordResponse::refreshStoryFields(const std::string& name, Fields& fields, int storyKind)
{
    // A story locked as a whole is reported and left alone, and S_OK lets the caller go on to the
    // next one. Any value other than 1 leaves the decision to the lock of each field.
    if (fields.locked() == 1) {
        reportError(kLockedStoryText[std::clamp(storyKind, 1, 3) - 1], 0, true);
        return S_OK;
    }
    const int count = fields.count();
    for (int i = 1; i <= count; ++i) {
        Field& field = fields.item(i);
        if (field.kind() != 2)
            continue;
        const bool locked = field.locked();
        if (!fieldShowsProperty(field.code(), name))
            continue;
        // Only a locked field that shows this property raises the question. Yes skips that field
        // and goes on; any other answer leaves the rest of this story, while later stories are
        // still visited.
        if (locked) {
            if (ask(13122, 13101, plat::MB_YESNO | plat::MB_ICONQUESTION, {name}) != plat::IDYES)
                return S_OK;
            continue;
        }
        field.update();
    }
    return S_OK;
}

} // namespace office
