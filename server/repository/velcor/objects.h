// server/repository/velcor/objects.h — the automation objects of the groupware
// client bridge and of the document library's interface.
#pragma once

#include "server/repository/velcor/automation.h"
#include "server/repository/velcor/library.h"

#include <memory>
#include <optional>
#include <set>

namespace velcor::com {

// One logged-in session on one groupware server folder.
struct Connection {
    std::unique_ptr<Server> server;
    std::string user;   // the canonical name from the address book
    std::unique_ptr<Library> library;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// Opens the server folder named by machine and checks user and password
// against its address book (any of the person's names; the web password).
ConnectionPtr connect(const std::string& machine, const std::string& user, const std::string& password);

// ---- Groupware objects ---------------------------------------------------------------

struct GroupwareDocumentState {
    ConnectionPtr connection;
    DocumentRecord record;
};
using DocumentStatePtr = std::shared_ptr<GroupwareDocumentState>;

class ValueObject;
class VectorObject;

ObjectBase* makeValueObject(const Value& v);
ObjectBase* makeValuesObject(const std::vector<Value>& values);   // one value, or a vector of them
ObjectBase* makeDatabaseObject(const ConnectionPtr& c, std::optional<DatabaseRecord> db, const std::string& path);
ObjectBase* makeDocumentObject(const ConnectionPtr& c, DocumentRecord record);
ObjectBase* makeSessionObject(const ConnectionPtr& c);
ObjectBase* makeNameObject(const std::string& name);

// The vector of the bridge: elements as VARIANTs.
class VectorObject : public Object<VectorObject> {
public:
    static const std::vector<Member<VectorObject>>& members();
    std::vector<Variant> elements;
    void add(const VARIANT& v);
    void addObject(ObjectBase* o);   // takes over the reference
    std::string asText() const;
};

class ValueObject : public Object<ValueObject> {
public:
    explicit ValueObject(Value v) : value(std::move(v)) {}
    static const std::vector<Member<ValueObject>>& members();
    Value value;
};

// Values that a key or an argument gives: a text, a number, a value object,
// or a vector of them.
std::vector<Value> valuesOf(const Args& a, std::size_t i);
// The text form of a bridge object (objectToVariant).
HRESULT objectToVariant(const Args& a, std::size_t i, Variant& out);

// ---- The two outside components ------------------------------------------------------

ObjectBase* makeBridgeObject();
ObjectBase* makeLibraryApiObject();

}  // namespace velcor::com
