// server/repository/holdfast/exception.h — the repository's exception.
//
// Every failing call of the client library throws hf::Exception. Its error id
// is what the caller combines with 0x80040000; the return code tells apart
// causes that share an error id (a refused connect: wrong user or password).
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace hf {

// Error ids of the repository.
enum ErrorId : std::int32_t {
    kErrConnectRefused = 0x18A,        // connect refused (return code below)
    kErrReferenced = 3616,             // the item is still referenced by another item
    kErrDefinitionExists = 3890,       // a definition of that name exists already
    kErrDefinitionMissing = 3891,      // no definition of that name
    kErrIndexExists = 3892,            // an index of that name exists already
    kErrDefinitionInUse = 3893,        // the definition is still used
    kErrInvalidValue = 3930,           // a value does not fit its attribute or type
    kErrInvalidArgument = 3931,        // a call's argument is missing or out of range
    kErrItemNotFound = 4202,           // no item of that persistent id
    kErrCheckedOutByOther = 4221,      // the item is checked out by another user
    kErrNotCheckedOut = 4222,          // the item is not checked out
    kErrNotConnected = 4301,           // no connection, or a closed one
    kErrNotAuthorized = 4302,          // the user lacks the privilege for the call
    kErrQuerySyntax = 7015,            // a query outside the query language
    kErrItemTypeMissing = 7087,        // the query names item types the repository lacks
    kErrStorage = 9000,                // the database or the content folder failed
};

// Return codes of a refused connect.
inline constexpr std::int32_t kRcBadUserOrPassword = 7127;
inline constexpr std::int32_t kRcNoRepository = 7130;

class QAN_EXPORT Exception : public std::exception {
public:
    Exception(std::int32_t errorId, std::string text, std::int32_t returnCode = 0, std::string location = {});

    std::int32_t errorId() const noexcept { return errorId_; }
    std::int32_t returnCode() const noexcept { return returnCode_; }
    // The exception's name, "HFException".
    const std::string& name() const noexcept { return name_; }
    // Texts, first the main one; locations where it was raised, innermost first.
    const std::vector<std::string>& texts() const noexcept { return texts_; }
    const std::vector<std::string>& locations() const noexcept { return locations_; }
    const char* what() const noexcept override { return texts_.front().c_str(); }

private:
    std::int32_t errorId_;
    std::int32_t returnCode_;
    std::string name_;
    std::vector<std::string> texts_;
    std::vector<std::string> locations_;
};

}  // namespace hf
