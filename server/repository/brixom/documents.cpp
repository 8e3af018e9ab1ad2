// server/repository/brixom/documents.cpp — documents, their versions and
// content.

#include "server/repository/brixom/internal.h"

#include "platform/variant.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace brx::detail {
namespace {

// Asked of a document object to reach its implementation (never handed on).
constexpr IID kDocumentImplementation = plat::guidLiteral("{5A1C3E40-7B2D-4E61-9C3A-1B0D6F2E4A01}");

// Nine digits reach at most 999999999, which fits a 32-bit int. openDocument relies on this when
// it casts a version number to int.
constexpr std::size_t kMaxItemIdText = 9;
constexpr int kMaxFileName = 260;

// Accepts a text that is a positive number from end to end. "12a" fails because parsing stops
// before the end, "0" and "-5" fail the lower bound, and "007" gives 7.
std::optional<std::int64_t> numberText(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < 1)
        return std::nullopt;
    return v;
}

// A file name given by a caller names one file in one folder.
std::filesystem::path targetPath(const std::string& folder, const std::string& fileName)
{
    if (fileName.empty() || fileName.size() > kMaxFileName || fileName == "." || fileName == ".." ||
        fileName.find('/') != std::string::npos || fileName.find('\\') != std::string::npos)
        refuse(E_INVALIDARG, "not a file name: " + fileName);
    std::filesystem::path dir(folder);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(dir, ec))
        refuse(E_INVALIDARG, "no folder " + folder);
    return dir / fileName;
}

// VARIANT_TRUE is -1, so a C++ true stored directly would arrive as 1 and not compare equal to it.
VARIANT_BOOL vbool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Names that exist whatever the document's class is. readProperty answers them from the loaded
// rows, except brxDocOnlineLimit, which is kept in values_ like a class property. A new name needs
// a branch in readProperty, or reading it ends in the lookup of class properties.
const char* const kFixedDocumentProperties[] = {
    "brxId", "brxVerId", "brxDocCurVerNum", "brxDocCurVerCheckedOut", "brxDocProtected", "brxVerAvailStat",
    "brxVerFileName", "brxDocType", "brxAddedByUser", "brxDateAdded", "brxDocOnlineLimit", "brxCheckoutUser",
    "brxCheckoutDate", "brxCheckoutPath", "brxCheckoutDocId", "brxCheckoutVerId",
};

// Maps the names and dispatch ids that late-bound callers use to the interface methods. The getter
// and setter of SaveSetting share id 9 because Automation treats them as one member. The table is
// a local static, so it is built once, on the first call.
const plat::DispatchTable& documentTable()
{
    using T = plat::DispatchTableOf<IBrxDocument>;
    static const plat::DispatchTable table(IID_IBrxDocument, {
        T::propget<&IBrxDocument::get_Properties>("Properties", 1),
        T::method<&IBrxDocument::GetProperty>("GetProperty", 2, {.result = true}),
        T::propget<&IBrxDocument::get_Permissions>("Permissions", 3),
        T::propget<&IBrxDocument::get_Folders>("Folders", 4),
        T::propget<&IBrxDocument::get_CurrentVersion>("CurrentVersion", 5),
        T::method<&IBrxDocument::GetState>("GetState", 6, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&IBrxDocument::Save>("Save", 7, {.optional = 1}),
        T::method<&IBrxDocument::SaveWithContent>("SaveWithContent", 8),
        T::propget<&IBrxDocument::get_SaveSetting>("SaveSetting", 9),
        T::propput<&IBrxDocument::put_SaveSetting>("SaveSetting", 9),
        T::method<&IBrxDocument::Delete>("Delete", 10),
    });
    return table;
}

// The explicit VT_BOOL is needed because VARIANT_BOOL is a typedef of short, so the C++ type alone
// does not tell a flag from a number. Getter and setter of one flag must keep the same id.
const plat::DispatchTable& versionTable()
{
    using T = plat::DispatchTableOf<IBrxVersion>;
    static const plat::DispatchTable table(IID_IBrxVersion, {
        T::method<&IBrxVersion::CheckIn>("CheckIn", 1),
        T::method<&IBrxVersion::CheckOut>("CheckOut", 2),
        T::method<&IBrxVersion::CheckOutCopy>("CheckOutCopy", 3, {.result = true}),
        T::method<&IBrxVersion::Copy>("Copy", 4, {.result = true}),
        T::method<&IBrxVersion::CancelCheckOut>("CancelCheckOut", 5),
        T::propget<&IBrxVersion::get_Versions>("Versions", 6),
        T::propget<&IBrxVersion::get_Indexed>("Indexed", 7, {.types = {plat::VT_BOOL}}),
        T::propput<&IBrxVersion::put_Indexed>("Indexed", 7, {.types = {plat::VT_BOOL}}),
        T::propget<&IBrxVersion::get_Online>("Online", 8, {.types = {plat::VT_BOOL}}),
        T::propput<&IBrxVersion::put_Online>("Online", 8, {.types = {plat::VT_BOOL}}),
        T::propget<&IBrxVersion::get_Permanent>("Permanent", 9, {.types = {plat::VT_BOOL}}),
        T::propput<&IBrxVersion::put_Permanent>("Permanent", 9, {.types = {plat::VT_BOOL}}),
    });
    return table;
}

// Binary mode keeps the bytes as stored, which put_Indexed needs for its search for a zero byte.
// The whole content is held in memory at once.
std::string readWhole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DocumentObject;

// One version of a document; the document is kept alive by it.
class VersionObject : public ApiObject<IBrxVersion, versionTable> {
public:
    VersionObject(DocumentObject& document, int number);
    ~VersionObject();
    HRESULT CheckIn(BSTR folder, BSTR fileName, LONG flags) override;
    HRESULT CheckOut(LONG flags) override;
    HRESULT CheckOutCopy(BSTR folder, BSTR fileName, LONG option, BSTR* path) override;
    HRESULT Copy(BSTR folder, BSTR fileName, LONG option, BSTR* path) override;
    HRESULT CancelCheckOut(LONG flags) override;
    HRESULT get_Versions(IBrxCollection** versions) override;
    HRESULT get_Indexed(VARIANT_BOOL* on) override { return flag(on, &sql::VersionRow::indexed); }
    HRESULT put_Indexed(VARIANT_BOOL on) override;
    HRESULT get_Online(VARIANT_BOOL* on) override { return flag(on, &sql::VersionRow::online); }
    HRESULT put_Online(VARIANT_BOOL on) override { return setFlag(on, &sql::VersionRow::online); }
    HRESULT get_Permanent(VARIANT_BOOL* on) override { return flag(on, &sql::VersionRow::permanent); }
    HRESULT put_Permanent(VARIANT_BOOL on) override { return setFlag(on, &sql::VersionRow::permanent); }

private:
    HRESULT flag(VARIANT_BOOL* on, bool sql::VersionRow::*member);
    HRESULT setFlag(VARIANT_BOOL on, bool sql::VersionRow::*member);
    std::string copyOut(const sql::VersionRow& version, BSTR folder, BSTR fileName);
    DocumentObject& document_;
    // Names the version within the document. Methods fetch the row again by this number instead of
    // keeping a copy, so they see what other sessions have stored since.
    int number_;
};

// A document as one caller sees it. load fills it with copies of the stored rows, property and
// permission edits change those copies, and Save writes them back. Check-out and check-in work
// through VersionObject instead, which writes to the store at once and updates doc_ and version_
// here.
class DocumentObject : public ApiObject<IBrxDocument, documentTable>, public PropertyOwner {
public:
    // An existing document (version 0: the current one).
    DocumentObject(std::shared_ptr<Session> session, std::int64_t id, int version) : id_(id), boundVersion_(version)
    {
        ownerSession = std::move(session);
    }
    // A new document, not yet saved.
    DocumentObject(std::shared_ptr<Session> session, std::int64_t id, const std::string& className, bool withoutContent)
        : id_(id), new_(true)
    {
        // The parameter is empty after this move, so the lines below must go through ownerSession.
        ownerSession = std::move(session);
        doc_.id = id;
        doc_.className = className;
        doc_.withoutContent = withoutContent;
        obj_ = {id, kTypeDocument, ownerSession->user(), nowText()};
        version_.documentId = id;
        permissions_ = std::make_shared<std::vector<sql::PermissionRow>>();
        // No rights are stored for an unsaved document, so its creator holds the full level until
        // it is saved.
        level_ = kLevelFull;
    }

    void* extraInterface(REFIID iid) noexcept override
    {
        // documentIdOf casts the void pointer straight back to DocumentObject*, so exactly that
        // pointer type must go in. A pointer to one of the base classes could have another
        // address.
        return iid == kDocumentImplementation ? static_cast<DocumentObject*>(this) : nullptr;
    }
    // The class has several bases, so the cast names the one that stands for the object.
    // VersionObject counts its reference through this pointer.
    IUnknown* ownerIdentity() override { return static_cast<IBrxDocument*>(this); }
    Session& session() { return *ownerSession; }
    std::int64_t id() const { return id_; }
    bool isNew() const { return new_; }
    const sql::DocumentRow& row() const { return doc_; }
    int boundVersion() const { return boundVersion_; }

    void load()
    {
        auto& s = session();
        // One transaction covers the reads, so the rows belong to the same stored state. The view
        // right is checked before anything else is read.
        s.transaction(false, [&] {
            obj_ = s.require(id_, kLevelView, "read this document");
            auto doc = s.store().document(id_);
            if (!doc)
                refuse(BRX_E_NOT_FOUND, "no document " + std::to_string(id_));
            doc_ = *doc;
            // With bound version 0 and current version 4 this loads version 4, and with bound
            // version 2 it loads version 2 whatever the current one is.
            auto v = s.store().version(id_, boundVersion_ ? boundVersion_ : doc_.currentVersion);
            if (!v)
                refuse(BRX_E_VERSION_NOT_FOUND, "no version " + std::to_string(boundVersion_) + " of document " +
                                                    std::to_string(id_));
            version_ = *v;
            values_ = s.store().values(id_);
            storedPermissions_ = s.store().permissions(id_);
            // A second copy on purpose. get_Permissions hands this list out to be edited, while
            // storedPermissions_ stays as the state that Save compares it with.
            permissions_ = std::make_shared<std::vector<sql::PermissionRow>>(storedPermissions_);
            level_ = s.levelOn(obj_);
        });
    }
    // Inside a transaction: the stored state again, for a change that must see it.
    void reload(bool needDocument = true)
    {
        // Reads doc_ again and nothing else, so edits waiting in values_, version_ and
        // permissions_ stay as they are.
        auto doc = session().store().document(id_);
        if (!doc && needDocument)
            refuse(BRX_E_NOT_FOUND, "the document " + std::to_string(id_) + " was deleted");
        if (doc)
            doc_ = *doc;
    }

    // ---- properties ----
    std::vector<sql::DescriptionRow> classDescriptions()
    {
        // Looks the class up by doc_.className, so after a change of brxDocType the properties of
        // the new class apply at once, before any Save.
        return session().transaction(false, [&] { return session().store().descriptions(kTypeDocument, doc_.className); });
    }
    std::optional<sql::DescriptionRow> describe(const std::string& name) override
    {
        for (auto& d : classDescriptions())
            if (d.name == name)
                return d;
        return std::nullopt;
    }
    std::vector<std::string> propertyNames() override
    {
        std::vector<std::string> names(std::begin(kFixedDocumentProperties), std::end(kFixedDocumentProperties));
        // A class may describe a fixed name too, as requireClass expects for brxDocType, so names
        // already listed are skipped.
        for (const auto& d : classDescriptions())
            if (std::find(names.begin(), names.end(), d.name) == names.end())
                names.push_back(d.name);
        return names;
    }
    std::vector<std::string>* multiValues(const std::string& name) override
    {
        auto d = describe(name);
        // States are counted from 1 and bits from 0, so state 14 is bit 13. A states value of 8192
        // has just that bit set and marks a property with several values. The null result for
        // other properties tells GetProperty to treat them as single.
        if (!d || !((d->states >> 13) & 1))   // state 14
            return nullptr;
        return &values_[name];
    }
    // Uses the level found by load. Save works the level out again from the store, so this is an
    // early answer and not the final check.
    bool mayEdit() const { return new_ || level_ >= kLevelEdit; }
    // Fixed names are matched first and answered from the rows. Other names go to the class
    // descriptions and values_, where the described type decides the variant type.
    void readProperty(const std::string& name, VARIANT* value) override
    {
        plat::Variant out;
        auto text = [&](const std::string& t) { out = plat::Variant::ofText(t); };
        auto number = [&](LONG n) { out = plat::Variant::ofI4(n); };
        if (name == "brxId")
            text(std::to_string(id_));
        else if (name == "brxVerId")
            text(new_ ? "" : std::to_string(version_.number));
        else if (name == "brxDocCurVerNum")
            text(new_ ? "" : std::to_string(doc_.currentVersion));
        else if (name == "brxDocCurVerCheckedOut")
            number(doc_.checkoutUser ? 1 : 0);
        else if (name == "brxDocProtected")
            number(mayEdit() ? 1 : 0);
        else if (name == "brxVerAvailStat")
            number(version_.online ? 1 : 0);
        else if (name == "brxVerFileName")
            text(version_.fileName);
        else if (name == "brxDocType")
            text(doc_.className);
        else if (name == "brxAddedByUser")
            text(obj_.owner);
        else if (name == "brxDateAdded") {
            out.vt = plat::VT_DATE;
            out.date = oleDateOfText(obj_.added).value_or(0);
        } else if (name == "brxCheckoutUser")
            text(doc_.checkoutUser.value_or(""));
        else if (name == "brxCheckoutDate")
            text(doc_.checkoutDate);
        else if (name == "brxCheckoutPath")
            text(doc_.checkoutPath);
        else if (name == "brxCheckoutDocId")
            text(doc_.checkoutUser ? std::to_string(id_) : "");
        else if (name == "brxCheckoutVerId")
            text(doc_.checkoutUser ? std::to_string(doc_.currentVersion) : "");
        else {
            auto d = describe(name);
            auto found = values_.find(name);
            // A name counts as known if the class describes it or a value is stored under it.
            // Values left from an earlier class therefore stay readable after the class has
            // changed.
            if (!d && found == values_.end() && name != "brxDocOnlineLimit")
                refuse(BRX_E_NOT_FOUND, "no property " + name);
            // A known property without a value reads as VT_NULL, which a caller can tell from an
            // empty text.
            if (found == values_.end() || found->second.empty()) {
                out.vt = plat::VT_NULL;
            } else if (d && d->type == kPropertyInteger) {
                number(static_cast<LONG>(std::stoll(found->second.front())));
            } else if (d && d->type == kPropertyDate) {
                out.vt = plat::VT_DATE;
                out.date = oleDateOfText(found->second.front()).value_or(0);
            } else {
                text(found->second.front());
            }
        }
        // The caller's variant is replaced only after the value has been built, so a refusal above
        // leaves it untouched. Clearing it first frees a string or object it may still hold.
        plat::VariantClear(value);
        *value = out.detach();
    }
    void writeProperty(const std::string& name, const VARIANT& value) override
    {
        // Checked before any branch, so no property can be changed without the edit right. What
        // passes is changed in memory and reaches the store with Save.
        if (!mayEdit())
            refuse(E_ACCESSDENIED, "the user " + session().user() + " may not change this document");
        if (name == "brxDocType") {
            const std::string cls = textOf(value).value_or("");
            requireClass(session(), cls);
            doc_.className = cls;
            return;
        }
        if (name == "brxVerFileName") {
            const std::string f = textOf(value).value_or("");
            if (f.size() > kMaxFileName || f.find('/') != std::string::npos)
                refuse(BRX_E_INVALID_VALUE, "not a file name");
            version_.fileName = f;
            // Save writes to the version row only when this is set, because the file name belongs
            // to the version and not to the document or its values.
            fileNameChanged_ = true;
            return;
        }
        // brxDocType and brxVerFileName have returned above, so the fixed names left here are
        // read-only, except brxDocOnlineLimit, which goes on to be stored as an ordinary value.
        if (std::find(std::begin(kFixedDocumentProperties), std::end(kFixedDocumentProperties), name) !=
                std::end(kFixedDocumentProperties) &&
            name != "brxDocOnlineLimit")
            refuse(E_ACCESSDENIED, "the property " + name + " is kept by the repository");
        auto d = describe(name);
        if (!d && name != "brxDocOnlineLimit")
            refuse(BRX_E_NOT_FOUND, "no property " + name + " in the class " + doc_.className);
        auto& list = values_[name];
        list.clear();
        const VARIANT* p = &value;
        if (p->vt == (plat::VT_BYREF | plat::VT_VARIANT) && p->pvarVal)
            p = p->pvarVal;
        // An object stands for several values. It must offer IBrxValues, whose items count from 1,
        // and each item is checked on its own against the description.
        if (p->vt == plat::VT_DISPATCH && p->pdispVal) {
            plat::ComRef<IBrxValues> values;
            if (FAILED(p->pdispVal->QueryInterface(IID_IBrxValues, values.out())))
                refuse(BRX_E_INVALID_VALUE, "an object that holds no values");
            LONG n = 0;
            values->get_Count(&n);
            for (LONG i = 1; i <= n; ++i) {
                plat::Variant item;
                values->get_Item(i, &item);
                list.push_back(checkedValue(d, item));
            }
        } else if (auto t = textOf(*p)) {
            list.push_back(checkedValue(d, *p));
        }
        // A missing, empty or null variant puts nothing in the list, and erasing the entry is how
        // a property loses its value. An empty string is different: it is kept as one value of
        // length zero.
        if (list.empty())
            values_.erase(name);
    }
    // Returns the text form in which a value is stored. Integers pass through VT_I4, so the string
    // "0042" is stored as "42" and a number outside 32 bits is refused.
    static std::string checkedValue(const std::optional<sql::DescriptionRow>& d, const VARIANT& v)
    {
        if (d && d->type == kPropertyInteger) {
            plat::Variant n;
            if (FAILED(plat::VariantChangeType(&n, &v, 0, plat::VT_I4)))
                refuse(BRX_E_INVALID_VALUE, "the property " + d->name + " takes integers");
            return std::to_string(n.lVal);
        }
        if (d && d->type == kPropertyDate) {
            // A double is taken as an OLE day count, so 25570.5 becomes 19700102T120000Z. Any
            // other type must already read as text of that form.
            if (v.vt == plat::VT_DATE || v.vt == plat::VT_R8)
                return textOfOleDate(v.vt == plat::VT_DATE ? v.date : v.dblVal);
            auto t = textOf(v).value_or("");
            if (!oleDateOfText(t))
                refuse(BRX_E_INVALID_VALUE, "the property " + d->name + " takes dates");
            return t;
        }
        std::string t = textOf(v).value_or("");
        // The limit comes from the class description. brxDocOnlineLimit is accepted without one,
        // and then 254 applies.
        const int size = d ? d->size : 254;
        if (static_cast<int>(t.size()) > size)
            refuse(BRX_E_INVALID_VALUE, "a value longer than " + std::to_string(size) + " characters");
        return t;
    }
    // The known classes are the choices listed for the brxDocType property. If that property has
    // no description, no class is known and every name is refused. It is static because
    // newDocument calls it before there is an object.
    static void requireClass(Session& s, const std::string& cls)
    {
        const bool known = s.transaction(false, [&] {
            auto d = s.store().description(kTypeDocument, "brxDocType");
            if (!d)
                return false;
            for (const auto& c : s.store().choices(d->id))
                if (c.value == cls)
                    return true;
            return false;
        });
        if (!known)
            refuse(BRX_E_NOT_FOUND, "no document class " + cls);
    }

    // ---- IBrxDocument ----
    HRESULT get_Properties(IBrxProperties** properties) override
    {
        return run([&] { handOut(properties, makeProperties(*this)); });
    }
    HRESULT GetProperty(BSTR name, IBrxProperty** property) override
    {
        return run([&] {
            const std::string n = utf8(name);
            // A property with several values is known from its description alone. For the others a
            // trial read is made and its result thrown away, so that an unknown name is refused
            // here and not later, when the property object is used.
            if (!multiValues(n)) {
                plat::Variant probe;
                readProperty(n, &probe);
            }
            handOut(property, makeProperty(*this, n));
        });
    }
    HRESULT get_Permissions(IBrxPermissions** permissions) override
    {
        return run([&] { handOut(permissions, makePermissions(ownerSession, permissions_, ownerIdentity())); });
    }
    HRESULT get_Folders(IBrxCollection** folders) override
    {
        return run([&] {
            auto& s = session();
            std::vector<std::int64_t> ids = s.transaction(false, [&] {
                std::vector<std::int64_t> out;
                // Folders the user may not view, and ids with no object behind them, are left out
                // without an error. The list can thus be shorter than the stored one.
                for (auto f : s.store().foldersOfDocument(id_))
                    if (auto o = s.store().object(f); o && s.levelOn(*o) >= kLevelView)
                        out.push_back(f);
                return out;
            });
            handOut(folders, folderCollection(ownerSession, ids));
        });
    }
    HRESULT get_CurrentVersion(IBrxVersion** version) override
    {
        return run([&] {
            if (new_)
                refuse(E_UNEXPECTED, "a new document has no version before it is saved");
            // Hands out the version this object was loaded with. For a document opened as "12:3"
            // that is version 3, even if the current version is a later one.
            handOut(version, make<VersionObject, IBrxVersion>(*this, version_.number));
        });
    }
    HRESULT GetState(LONG state, VARIANT_BOOL* set) override
    {
        return run([&] {
            if (!set)
                refuse(E_POINTER, "no place for the state");
            // The answers come from the rows held in memory, so a change made by another session
            // after load does not show here.
            switch (state) {
            case kStateCancelAllowed:
                *set = vbool(doc_.checkoutUser && (*doc_.checkoutUser == session().user() || session().administrator()));
                break;
            case kStateIndexed: *set = vbool(version_.indexed); break;
            case kStateArchived: *set = vbool(!version_.online); break;
            case kStateOnline: *set = vbool(version_.online); break;
            case kStateWithoutContent: *set = vbool(doc_.withoutContent); break;
            case kStatePermanent: *set = vbool(version_.permanent); break;
            default: refuse(E_INVALIDARG, "no document state " + std::to_string(state));
            }
        });
    }
    HRESULT Save(VARIANT) override
    {
        return run([&] {
            if (new_) {
                // Without a path saveNew stores no file, so a new document saved this way is
                // marked as one without content.
                saveNew(std::nullopt, 0);
                return;
            }
            auto& s = session();
            s.transaction(true, [&] {
                auto object = s.require(id_, kLevelView, "read this document");
                // Worked out from the object just read, not taken from level_, since rights may
                // have changed after load.
                const int level = s.levelOn(object);
                const auto stored = s.store().values(id_);
                auto current = s.store().document(id_);
                if (!current)
                    refuse(BRX_E_NOT_FOUND, "the document was deleted");
                // Compares with what is stored now. When neither values, class nor file name
                // differ, the view right required above is enough to get through Save.
                const bool changed = stored != values_ || current->className != doc_.className || fileNameChanged_;
                if (changed && level < kLevelEdit)
                    refuse(E_ACCESSDENIED, "the user " + s.user() + " may not change this document");
                // Changing permissions needs the full level, above the level for editing. An
                // untouched list skips both the check and the write.
                if (*permissions_ != storedPermissions_) {
                    if (level < kLevelFull)
                        refuse(E_ACCESSDENIED, "the user " + s.user() + " may not change this document's permissions");
                    checkPermissions(*permissions_);
                    s.store().setPermissions(id_, *permissions_);
                }
                // The edited fields are copied into the row just read instead of writing doc_ back
                // whole. A check-out made by someone else since load is therefore kept.
                current->className = doc_.className;
                current->saveSetting = doc_.saveSetting;
                s.store().updateDocument(*current);
                s.store().setValues(id_, values_);
                if (fileNameChanged_) {
                    // The row is read again and its file name alone replaced, so flags set on the
                    // version in the meantime survive.
                    if (auto v = s.store().version(id_, version_.number)) {
                        v->fileName = version_.fileName;
                        s.store().updateVersion(*v);
                    }
                }
                doc_ = *current;
            });
            // Done after the transaction has returned. If this came earlier, a failed Save would
            // leave the permission edits looking stored, and the next Save would skip them.
            storedPermissions_ = *permissions_;
            fileNameChanged_ = false;
        });
    }
    HRESULT SaveWithContent(VARIANT path, LONG flags) override
    {
        return run([&] {
            if (!new_)
                refuse(E_UNEXPECTED, "the document is saved already: check it in");
            saveNew(textOf(path), flags);
        });
    }
    void saveNew(const std::optional<std::string>& path, LONG flags)
    {
        auto& s = session();
        // A file is stored only if the document may have content, the flags do not forbid it, and
        // a path that is not empty was given.
        const bool withFile = !doc_.withoutContent && !(flags & kSaveWithoutContent) && path && !path->empty();
        if (!doc_.withoutContent && !withFile)
            doc_.withoutContent = true;
        // Runs before a file is copied, so a refusal here leaves nothing to remove.
        checkPermissions(*permissions_);
        // Held until the method ends. Between storing the file and committing the row that names
        // it, the file is on disk with no record of it, and the lock spans that gap as well as the
        // removal after a failure.
        ContentLock lock(s.folder(), false);
        std::optional<StoredFile> stored;
        if (withFile) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(*path, ec))
                refuse(E_INVALIDARG, "no file " + *path);
            stored = storeContentFile(s.contentFolder(), *path);
            if (version_.fileName.empty())
                version_.fileName = std::filesystem::path(*path).filename().string();
        }
        try {
            s.transaction(true, [&] {
                s.store().insertObject(id_, kTypeDocument, s.user(), obj_.added);
                doc_.currentVersion = 1;
                // The creator becomes the holder of the check-out, with no path recorded because
                // no copy was made.
                if (flags & kSaveKeepCheckedOut) {
                    doc_.checkoutUser = s.user();
                    doc_.checkoutDate = nowText();
                }
                s.store().insertDocument(doc_);
                version_.number = 1;
                version_.addedBy = s.user();
                version_.added = obj_.added;
                if (stored) {
                    version_.contentFile = stored->fileName;
                    version_.size = stored->size;
                }
                // The words are indexed under the row id, which exists only after the insert. That
                // is why the indexed flag needs a second write to the same row.
                version_.rowId = s.store().insertVersion(version_);
                if (stored && stored->text) {
                    s.store().indexWords(version_.rowId, *stored->text);
                    version_.indexed = true;
                    s.store().updateVersion(version_);
                }
                s.store().setValues(id_, values_);
                s.store().setPermissions(id_, *permissions_);
            });
        } catch (...) {
            // Rolling back the transaction does not touch the disk, so the stored file is removed
            // by hand. The exception then goes on to be reported by run.
            if (stored)
                removeContentFiles(s.contentFolder(), {stored->fileName});
            throw;
        }
        // Reached only after the commit. After a failure the object still counts as new and can be
        // saved again.
        new_ = false;
        storedPermissions_ = *permissions_;
    }
    HRESULT get_SaveSetting(LONG* setting) override
    {
        return run([&] {
            if (!setting)
                refuse(E_POINTER, "no place for the setting");
            *setting = doc_.saveSetting;
        });
    }
    HRESULT put_SaveSetting(LONG setting) override
    {
        return run([&] { doc_.saveSetting = static_cast<int>(setting); });
    }
    HRESULT Delete() override
    {
        return run([&] {
            if (new_)
                refuse(E_UNEXPECTED, "a new document is not saved");
            auto& s = session();
            std::vector<std::string> files = s.transaction(true, [&] {
                s.require(id_, kLevelEdit, "delete this document");
                // Fetches the check-out state from the store, since another user may have checked
                // the document out after load.
                reload();
                if (doc_.checkoutUser && *doc_.checkoutUser != s.user() && !s.administrator())
                    refuse(BRX_E_CHECKED_OUT, "the document is checked out by " + *doc_.checkoutUser);
                // The file names must be collected before deleteObject, because they come from the
                // rows it deletes. The files themselves go after the commit, so a rollback cannot
                // leave rows whose content is gone.
                auto f = s.store().contentFilesOf(id_);
                s.store().deleteObject(id_);
                return f;
            });
            removeContentFiles(s.contentFolder(), files);
        });
    }

    // This row and doc_ are public because VersionObject writes to them when it checks out, checks
    // in or sets a flag.
    sql::VersionRow version_;
    sql::DocumentRow doc_;

private:
    std::int64_t id_;
    // 0 means no fixed version: load then takes whichever one is current.
    int boundVersion_ = 0;
    bool new_ = false;
    bool fileNameChanged_ = false;
    sql::ObjectRow obj_;
    sql::ValueMap values_;
    // The permissions as last loaded or saved, never handed out.
    std::vector<sql::PermissionRow> storedPermissions_;
    std::shared_ptr<std::vector<sql::PermissionRow>> permissions_;
    int level_ = kLevelNone;
};

// ---- versions ---------------------------------------------------------------------------

VersionObject::VersionObject(DocumentObject& document, int number) : document_(document), number_(number)
{
    // document_ is a plain reference. Without this count a caller could release the document while
    // keeping the version, and the next call would use a destroyed object. The destructor gives
    // the count back.
    document_.ownerIdentity()->AddRef();
}

VersionObject::~VersionObject() { document_.ownerIdentity()->Release(); }

// The pointer to member chooses the field, so one body serves the three getters. The row is read
// afresh, and a version deleted meanwhile is reported as gone.
HRESULT VersionObject::flag(VARIANT_BOOL* on, bool sql::VersionRow::*member)
{
    return run([&] {
        if (!on)
            refuse(E_POINTER, "no place for the flag");
        auto& s = document_.session();
        auto v = s.transaction(false, [&] { return s.store().version(document_.id(), number_); });
        if (!v)
            refuse(BRX_E_VERSION_NOT_FOUND, "the version is gone");
        *on = vbool((*v).*member);
    });
}

HRESULT VersionObject::setFlag(VARIANT_BOOL on, bool sql::VersionRow::*member)
{
    return run([&] {
        auto& s = document_.session();
        s.transaction(true, [&] {
            s.require(document_.id(), kLevelEdit, "change this version");
            auto v = s.store().version(document_.id(), number_);
            if (!v)
                refuse(BRX_E_VERSION_NOT_FOUND, "the version is gone");
            (*v).*member = on != VARIANT_FALSE;
            s.store().updateVersion(*v);
            // Keeps the document's copy in step when it holds the same version, so GetState shows
            // the new flag without another load.
            if (v->number == document_.version_.number)
                document_.version_ = *v;
        });
    });
}

HRESULT VersionObject::put_Indexed(VARIANT_BOOL on)
{
    return run([&] {
        auto& s = document_.session();
        s.transaction(true, [&] {
            s.require(document_.id(), kLevelEdit, "change this version");
            auto v = s.store().version(document_.id(), number_);
            if (!v)
                refuse(BRX_E_VERSION_NOT_FOUND, "the version is gone");
            v->indexed = on != VARIANT_FALSE;
            if (v->indexed && v->contentFile) {
                // The stored file is checked against its row before its text is read, so damaged
                // content is refused instead of indexed. The refusal also rolls back the flag.
                if (const std::string damage = repo::contentFileDamage(s.contentFolder(), *v->contentFile, v->size);
                    !damage.empty())
                    refuse(BRX_E_STORAGE, damage + " (version " + std::to_string(v->number) + " of document " +
                                              std::to_string(v->documentId) + ")");
                const std::string body = readWhole(storedContentPath(s.contentFolder(), *v->contentFile));
                // A zero byte marks the content as binary, and no words are taken from it.
                if (body.find('\0') == std::string::npos)
                    s.store().indexWords(v->rowId, body);
            } else {
                // Reached when indexing is switched off or the version has no content. Either way
                // an empty text is indexed.
                s.store().indexWords(v->rowId, "");
            }
            s.store().updateVersion(*v);
        });
    });
}

std::string VersionObject::copyOut(const sql::VersionRow& version, BSTR folder, BSTR fileName)
{
    auto& s = document_.session();
    // A version without content is no error: nothing is written and the caller gets an empty path.
    if (!version.contentFile)
        return {};
    if (!version.online)
        refuse(E_ACCESSDENIED, "the content of this version is offline");
    // A missing or empty file name falls back to the one stored with the version. Both go through
    // targetPath, so a stored name with a separator in it is refused as well.
    const auto target = targetPath(utf8(folder), fileName && plat::SysStringLen(fileName) ? utf8(fileName) : version.fileName);
    // Comes before the copy, so a damaged file does not reach the caller's folder.
    if (const std::string damage = repo::contentFileDamage(s.contentFolder(), *version.contentFile, version.size);
        !damage.empty())
        refuse(BRX_E_STORAGE, damage + " (version " + std::to_string(version.number) + " of document " +
                                  std::to_string(version.documentId) + ")");
    copyContentFile(storedContentPath(s.contentFolder(), *version.contentFile), target);
    return target.string();
}

HRESULT VersionObject::Copy(BSTR folder, BSTR fileName, LONG, BSTR* path)
{
    return run([&] {
        if (!path)
            refuse(E_POINTER, "no place for the path");
        auto& s = document_.session();
        // The transaction covers the rights check and the row. The copying follows after it has
        // ended, working from the row returned here.
        auto v = s.transaction(false, [&] {
            s.require(document_.id(), kLevelView, "read this document");
            return s.store().version(document_.id(), number_);
        });
        if (!v)
            refuse(BRX_E_VERSION_NOT_FOUND, "the version is gone");
        *path = newBstr(copyOut(*v, folder, fileName));
    });
}

HRESULT VersionObject::CheckOut(LONG)
{
    return run([&] {
        auto& s = document_.session();
        s.transaction(true, [&] {
            s.require(document_.id(), kLevelVersion, "check this document out");
            document_.reload();
            auto& d = document_.doc_;
            // The holder may check out again, which renews the date. Anyone else is refused,
            // administrators included.
            if (d.checkoutUser && *d.checkoutUser != s.user())
                refuse(BRX_E_CHECKED_OUT, "the document is checked out by " + *d.checkoutUser);
            d.checkoutUser = s.user();
            d.checkoutDate = nowText();
            // No copy is made here, so a path left by an earlier CheckOutCopy must not remain.
            d.checkoutPath.clear();
            s.store().updateDocument(d);
        });
    });
}

HRESULT VersionObject::CheckOutCopy(BSTR folder, BSTR fileName, LONG, BSTR* path)
{
    return run([&] {
        if (!path)
            refuse(E_POINTER, "no place for the path");
        auto& s = document_.session();
        std::string copied;
        s.transaction(true, [&] {
            s.require(document_.id(), kLevelVersion, "check this document out");
            document_.reload();
            auto& d = document_.doc_;
            if (d.checkoutUser && *d.checkoutUser != s.user())
                refuse(BRX_E_CHECKED_OUT, "the document is checked out by " + *d.checkoutUser);
            // Takes the document's current version as stored now, not number_. Called on version 2
            // of a document whose current version is 5, this copies version 5.
            auto v = s.store().version(document_.id(), d.currentVersion);
            if (!v)
                refuse(BRX_E_VERSION_NOT_FOUND, "the document has no current version");
            // The copy is made inside the transaction and before the row is changed. If it fails,
            // the exception ends the transaction and the document is not checked out.
            copied = copyOut(*v, folder, fileName);
            d.checkoutUser = s.user();
            d.checkoutDate = nowText();
            d.checkoutPath = copied;
            s.store().updateDocument(d);
        });
        *path = newBstr(copied);
    });
}

HRESULT VersionObject::CancelCheckOut(LONG)
{
    return run([&] {
        auto& s = document_.session();
        s.transaction(true, [&] {
            s.require(document_.id(), kLevelVersion, "cancel this check-out");
            document_.reload();
            auto& d = document_.doc_;
            if (!d.checkoutUser)
                refuse(BRX_E_NOT_CHECKED_OUT, "the document is not checked out");
            // An administrator may release another user's check-out here. CheckIn makes no such
            // exception.
            if (*d.checkoutUser != s.user() && !s.administrator())
                refuse(BRX_E_CHECKED_OUT, "the document is checked out by " + *d.checkoutUser);
            d.checkoutUser.reset();
            d.checkoutDate.clear();
            d.checkoutPath.clear();
            s.store().updateDocument(d);
        });
    });
}

HRESULT VersionObject::CheckIn(BSTR folder, BSTR fileName, LONG flags)
{
    return run([&] {
        auto& s = document_.session();
        const bool withFile = !document_.doc_.withoutContent && !(flags & kSaveWithoutContent);
        std::optional<StoredFile> stored;
        std::string leaf;
        ContentLock lock(s.folder(), false);
        if (withFile) {
            leaf = utf8(fileName);
            // The file to check in must lie directly in the given folder, since targetPath refuses
            // names with separators in them.
            const auto source = targetPath(utf8(folder), leaf);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(source, ec))
                refuse(E_INVALIDARG, "no file " + source.string());
            // The file is stored before the transaction that records it, and before the rights are
            // checked. Each refusal further down therefore has to pass through the catch block,
            // which removes it.
            stored = storeContentFile(s.contentFolder(), source);
        }
        std::vector<std::string> dropped;
        try {
            s.transaction(true, [&] {
                s.require(document_.id(), kLevelVersion, "check this document in");
                document_.reload();
                auto& d = document_.doc_;
                if (!d.checkoutUser)
                    refuse(BRX_E_NOT_CHECKED_OUT, "the document is not checked out");
                // The check-out must belong to this user. One that has been cancelled, or taken
                // over by someone else, since the object was loaded is noticed because reload has
                // just read the row.
                if (*d.checkoutUser != s.user())
                    refuse(BRX_E_CHECKED_OUT, "the document is checked out by " + *d.checkoutUser);
                auto v = s.store().version(d.id, d.currentVersion);
                if (!v)
                    refuse(BRX_E_VERSION_NOT_FOUND, "the document has no current version");
                if (flags & kSaveNewVersion) {
                    const auto all = s.store().versions(d.id);
                    // Counts on from the last version listed, not from the current one. With
                    // versions 1, 2 and 5 stored, the new one is 6. The row of the current version
                    // serves as the template, so fields not set below carry over.
                    v->number = all.empty() ? 1 : all.back().number + 1;
                    v->addedBy = s.user();
                    v->added = nowText();
                    v->online = true;
                    v->permanent = false;
                    v->indexed = false;
                    if (stored) {
                        // Without a new file the new version shares the content of the one before.
                        v->contentFile = stored->fileName;
                        v->size = stored->size;
                        v->fileName = leaf;
                    }
                    v->rowId = s.store().insertVersion(*v);
                    d.currentVersion = v->number;
                } else if (stored) {
                    // The old name has to be remembered before it is overwritten, or its file
                    // could not be found for removal.
                    const auto old = v->contentFile;
                    v->contentFile = stored->fileName;
                    v->size = stored->size;
                    v->fileName = leaf;
                    s.store().updateVersion(*v);
                    // Versions can share a file, so it is dropped only if no row names it any
                    // more. The question must follow updateVersion, or this version's own row
                    // would still count as a user.
                    if (old && !s.store().contentFileInUse(*old))
                        dropped.push_back(*old);
                }
                if (stored) {
                    // Comes after the insert or update above, so v->rowId is the row that now
                    // holds the content. Content with no text is indexed as empty text and the
                    // version marked as not indexed.
                    s.store().indexWords(v->rowId, stored->text.value_or(""));
                    v->indexed = stored->text.has_value();
                    s.store().updateVersion(*v);
                }
                // With kSaveKeepCheckedOut the user, date and path stay, so the same user can
                // check in again without a new check-out.
                if (!(flags & kSaveKeepCheckedOut)) {
                    d.checkoutUser.reset();
                    d.checkoutDate.clear();
                    d.checkoutPath.clear();
                }
                s.store().updateDocument(d);
                // The document object moves on to the version just written, so its properties and
                // CurrentVersion now refer to that one.
                document_.version_ = *v;
            });
        } catch (...) {
            if (stored)
                removeContentFiles(s.contentFolder(), {stored->fileName});
            throw;
        }
        // Runs after the commit and still under the lock. Had the files gone earlier, a rollback
        // would have restored a row whose content no longer existed.
        removeContentFiles(s.contentFolder(), dropped);
    });
}

HRESULT VersionObject::get_Versions(IBrxCollection** versions)
{
    return run([&] {
        auto& s = document_.session();
        std::vector<std::string> ids = s.transaction(false, [&] {
            s.require(document_.id(), kLevelView, "read this document");
            std::vector<std::string> out;
            // Builds ids such as "12:3", the form openDocument takes apart again. No version is
            // loaded until the caller asks the collection for it.
            for (const auto& v : s.store().versions(document_.id()))
                out.push_back(std::to_string(document_.id()) + ":" + std::to_string(v.number));
            return out;
        });
        handOut(versions, documentCollection(document_.ownerSession, ids));
    });
}

}  // namespace

// "12" opens the current version of document 12 and "12:3" its version 3. An id that ends in the
// colon, "12:", counts as having no version, while "12:x" is refused.
plat::IDispatch* openDocument(std::shared_ptr<Session> session, const std::string& id)
{
    const auto colon = id.find(':');
    const auto item = numberText(id.substr(0, colon), kMaxItemIdText);
    std::optional<std::int64_t> version;
    if (colon != std::string::npos && colon + 1 < id.size())
        version = numberText(id.substr(colon + 1), kMaxItemIdText);
    if (!item || (colon != std::string::npos && colon + 1 < id.size() && !version))
        refuse(BRX_E_NOT_FOUND, "not a document id: " + id);
    IBrxDocument* doc = make<DocumentObject, IBrxDocument>(std::move(session), *item, version ? static_cast<int>(*version) : 0);
    try {
        static_cast<DocumentObject*>(doc)->load();
    } catch (...) {
        // load refuses when the document is missing or may not be read. The new object's reference
        // belongs to this function until it is returned, so it must be released here.
        doc->Release();
        throw;
    }
    return doc;
}

plat::IDispatch* newDocument(std::shared_ptr<Session> session, const std::string& className, bool withoutContent)
{
    DocumentObject::requireClass(*session, className);
    // The id is taken in a write transaction of its own, apart from the one in which saveNew later
    // stores the document. The class was checked first, so an unknown class does not get this far.
    const std::int64_t id = session->transaction(true, [&] { return session->store().nextObjectId(); });
    return make<DocumentObject, IBrxDocument>(std::move(session), id, className, withoutContent);
}

std::int64_t documentIdOf(plat::IDispatch* document)
{
    if (!document)
        refuse(E_POINTER, "no document");
    void* found = nullptr;
    // Asks for the private interface id, which an object of another kind does not answer. That
    // makes the cast below valid for documents of this module.
    if (FAILED(document->QueryInterface(kDocumentImplementation, &found)) || !found)
        refuse(E_INVALIDARG, "not a document of this repository");
    auto* impl = static_cast<DocumentObject*>(found);
    const std::int64_t id = impl->id();
    const bool isNew = impl->isNew();
    // Gives back the reference that QueryInterface added. Everything needed from the object has
    // been read by then.
    static_cast<IBrxDocument*>(impl)->Release();
    if (isNew)
        refuse(E_UNEXPECTED, "a new document is not saved");
    return id;
}

IBrxCollection* documentCollection(std::shared_ptr<Session> session, std::vector<std::string> ids)
{
    // The three functions below outlive this call, so they share one list through the pointer.
    // Documents are opened by openDocument when an item is asked for, which means an id deleted in
    // the meantime fails at that point and not here.
    auto shared = std::make_shared<std::vector<std::string>>(std::move(ids));
    return makeCollection({[shared] { return static_cast<LONG>(shared->size()); },
                           [session, shared](LONG i) { return openDocument(session, (*shared)[static_cast<std::size_t>(i)]); },
                           [shared](const std::string& key) -> std::optional<LONG> {
                               // Keys match by their exact text, so "12" does not find an entry
                               // listed as "12:3". The result is a position counted from 0.
                               auto it = std::find(shared->begin(), shared->end(), key);
                               if (it == shared->end())
                                   return std::nullopt;
                               return static_cast<LONG>(it - shared->begin());
                           }});
}

}  // namespace brx::detail
