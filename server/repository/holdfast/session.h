// server/repository/holdfast/session.h — the inside of a connection.
//
// Not part of the client library's interface: shared by its sources (and the
// query executor) only. A Session holds the open store of one repository and
// the logged-on user; items, definitions and the administration keep it
// alive, and a disconnect closes it under them.
#pragma once

#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/sqlstore.h"

#include <filesystem>
#include <memory>
#include <string>

namespace hf::detail {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::filesystem::path folder, std::unique_ptr<sql::Store> store, std::string user);
    ~Session();

    // The store; throws kErrNotConnected after close().
    sql::Store& store();
    void close();
    bool isOpen() const { return store_ != nullptr; }
    const std::string& user() const { return user_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path contentFolder() const { return folder_ / "content"; }

    // The item type of that name (kind 0); throws kErrItemTypeMissing (7087)
    // when the repository has none.
    sql::ItemTypeRow requireItemType(std::string_view name);

    // An item built from one stored version (the query executor's rows are
    // hf_version.id). Attributes, links, parts and component rows are read.
    ItemPtr itemFromVersionRow(std::int64_t versionRow);

    // Builders of items (item.cpp).
    ItemPtr newItem(const sql::ItemTypeRow& type, int semanticType, bool componentRow);
    ItemPtr itemFromRecord(const sql::ItemRecord& record);
    ItemPtr itemStub(std::string itemId, std::string versionId, std::string itemType);

    // Does the user hold the privilege (through his privilege set)?
    bool userHasPrivilege(std::string_view privilege);

private:
    std::filesystem::path folder_;
    std::unique_ptr<sql::Store> store_;
    std::string user_;
};

}  // namespace hf::detail
