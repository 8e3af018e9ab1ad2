// integration/office/unohost/unohost.h — the office hosts' object model over
// UNO: a running office's Writer, Calc or Impress as the office::Application
// the response objects call (documents, document properties, docinfo
// fields, sheets and slides with their OLE objects, events).
//
// Plain C++: no UNO type shows here, so that nothing but the bridge's own
// source compiles UNO's headers. An office is reached either from inside
// (the extension hands over its component context) or over UNO's remote
// bridge on a socket (tests, and programs beside a running office).
#pragma once

#include "integration/office/framework/hostmodel.h"
#include "platform/export.h"

#include <memory>
#include <string>

namespace unohost {

// The host an Application stands for: it sees that host's documents and
// windows only.
enum class Host { Writer, Calc, Impress };

// The host of the office that accepts "socket,host=<host>,port=<port>;urp;".
// Null with the reason in *error when it cannot be reached.
QAN_EXPORT std::shared_ptr<office::Application> connectHost(Host which, const std::string& host, int port,
                                                             std::string* error);

// The host of the office this code runs in; context is the extension's
// css::uno::XComponentContext*.
QAN_EXPORT std::shared_ptr<office::Application> hostOfContext(Host which, void* context);

// The Writer of the office that accepts "socket,host=<host>,port=<port>;urp;".
// Null with the reason in *error when it cannot be reached.
QAN_EXPORT std::shared_ptr<office::Application> connectWriter(const std::string& host, int port, std::string* error);

// The Writer of the office this code runs in; context is the extension's
// css::uno::XComponentContext*.
QAN_EXPORT std::shared_ptr<office::Application> writerOfContext(void* context);

// How many of the office's document events (open, before close) the model
// has passed to its sink so far. Over the remote bridge the office sends
// them on threads of its own: a caller that started one waits for the
// count to move before it goes on.
QAN_EXPORT int eventsDelivered(office::Application& application);

// Runs the suite's command of a dispatched URL (the scheme of the suite's
// buttons) as a click on its control; false when no control has it.
QAN_EXPORT bool runCommand(office::Application& application, const std::string& url);

// Asks the office to end (it ends its process); false when it could not be
// reached.
QAN_EXPORT bool terminateOffice(office::Application& application);

} // namespace unohost
