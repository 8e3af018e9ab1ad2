// integration/office/outlook/mailmodel.h — the mail host's object model as
// the mail client's response object calls it: the application with its
// explorers and inspectors, selections, items of the seven kinds, their
// attachments and events.
//
// Plain C++, as the office hosts' model is: the stand-in mail host
// implements it over its mail store, the tests script one of their own. A
// call the host cannot carry out throws office::HostError.
#pragma once

#include "integration/office/framework/hostmodel.h"

#include <string>

namespace mail {

using office::CommandBars;
using office::HostError;

// The host's class values of the item kinds.
enum ItemClass : int {
    kClassAppointment = 26,
    kClassNone = 35,   // what an inspector without an item reports
    kClassContact = 40,
    kClassJournal = 42,
    kClassMail = 43,
    kClassPost = 45,
    kClassTask = 48,
    kClassDistList = 69,
};

// The host's save formats.
enum SaveAsType : int { kSaveText = 0, kSaveRtf = 1, kSaveTemplate = 2, kSaveMsg = 3, kSaveVCard = 6, kSaveVCal = 7 };
// The host's close modes.
enum CloseMode : int { kCloseSave = 0, kCloseDiscard = 1, kClosePrompt = 2 };

class Attachment {
public:
    virtual ~Attachment() = default;
    virtual std::string displayName() = 0;
    virtual std::string fileName() = 0;
    virtual void saveAsFile(const std::string& path) = 0;
};

class Attachments {
public:
    virtual ~Attachments() = default;
    virtual int count() = 0;
    virtual Attachment& item(int index) = 0;   // from 1
    virtual Attachment& add(const std::string& source) = 0;
};

class ItemEvents {
public:
    virtual ~ItemEvents() = default;
    virtual void itemClose(bool& cancel) = 0;
    virtual void itemSend(bool& cancel) = 0;
};

class Item {
public:
    virtual ~Item() = default;
    virtual int itemClass() = 0;
    // A property by name as text (dates as the host writes them); a name the
    // item does not have throws.
    virtual std::string property(const std::string& name) = 0;
    virtual Attachments& attachments() = 0;
    virtual void saveAs(const std::string& path, int type) = 0;
    // Raises the item's Close event; the item may go with it.
    virtual void close(int mode) = 0;
    virtual void remove() = 0;   // Delete
    virtual void advise(ItemEvents* sink) = 0;   // null unadvises
};

class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void windowClose() = 0;
};

class Selection {
public:
    virtual ~Selection() = default;
    virtual int count() = 0;
    virtual Item& item(int index) = 0;   // from 1
};

class Explorer {
public:
    virtual ~Explorer() = default;
    virtual Selection& selection() = 0;
    virtual CommandBars* commandBars() = 0;
    virtual void advise(WindowEvents* sink) = 0;
};

class Inspector {
public:
    virtual ~Inspector() = default;
    virtual Item* currentItem() = 0;   // null when none
    virtual std::string caption() = 0;
    virtual bool isWordMail() = 0;
    virtual CommandBars* commandBars() = 0;
    virtual void advise(WindowEvents* sink) = 0;
};

class ApplicationEvents {
public:
    virtual ~ApplicationEvents() = default;
    virtual void newExplorer(Explorer& explorer) = 0;
    virtual void newInspector(Inspector& inspector) = 0;
};

class Application : public office::HostIdentity {
public:
    virtual Explorer* activeExplorer() = 0;
    virtual Inspector* activeInspector() = 0;
    virtual void advise(ApplicationEvents* sink) = 0;   // the Explorers and Inspectors sinks
};

} // namespace mail
