// client/desktop/websignon.h — web sign-on of a Holdfast library: its
// credentials address tells which user the page's browser session is.
#pragma once

#include "core/objects/session/session.h"

#include <string>

namespace qandsk {

// Asks the library's single sign-on credentials address (a GET with the
// page's cookie) which user the session belongs to. An answer of status 200
// whose document element is exactly "Credentials" with a "userName" attribute
// gives the record's sign-on user name (at most 63 characters) and, when not
// empty, marks the library for automatic login. Every failure leaves the
// record as it was, silently: the library then logs in the usual way.
void signOnWithWeb(ClientLib& lib, const std::u16string& cookie, bool hasCookie);

// What signOnWithWeb takes from an answer's document: its user name, at most
// 63 bytes ending on a whole character, into the record's sign-on user name
// (emptied when the document is not a credentials document) and, when not
// empty, the automatic-login flag.
void takeSignOnUser(ClientLib& lib, const std::string& document);

// The user name of a credentials document; empty when the document is not
// one (exposed for the tests of its reading).
std::string credentialsUserName(const std::string& document);

} // namespace qandsk
