// server/repository/brixom/folders.cpp — folders, filing, and the searches
// stored in folders.

#include "server/repository/brixom/internal.h"

#include "platform/variant.h"

#include <algorithm>

namespace brx::detail {
namespace {

constexpr std::size_t kMaxFolderName = 64;
// 64 * 1024 is 65536 bytes of UTF-8, as put_QueryText compares it with std::string::size(). A text
// of exactly that size is still taken.
constexpr std::size_t kMaxSearchText = 64 * 1024;

// The getter and the setter of Name share the number 3, as one property has one dispatch id.
// Callers may hold these numbers, so a new member needs an unused one and the present ones must
// stay.
const plat::DispatchTable& folderTable()
{
    using T = plat::DispatchTableOf<IBrxFolder>;
    // A function-local static is built once, on the first call, and C++ guards that against
    // several threads. The reference returned stays good until the process ends.
    static const plat::DispatchTable table(IID_IBrxFolder, {
        T::propget<&IBrxFolder::get_Id>("Id", 1),
        T::propget<&IBrxFolder::get_Path>("Path", 2),
        T::propget<&IBrxFolder::get_Name>("Name", 3),
        T::propput<&IBrxFolder::put_Name>("Name", 3),
        T::propget<&IBrxFolder::get_SubFolders>("SubFolders", 4),
        T::method<&IBrxFolder::GetContents>("GetContents", 5, {.result = true}),
        T::propget<&IBrxFolder::get_Permissions>("Permissions", 6),
        T::method<&IBrxFolder::CreateSubFolder>("CreateSubFolder", 7, {.result = true}),
        T::method<&IBrxFolder::CreateStoredSearch>("CreateStoredSearch", 8, {.result = true}),
        T::method<&IBrxFolder::File>("File", 9),
        T::method<&IBrxFolder::Unfile>("Unfile", 10),
        T::method<&IBrxFolder::Save>("Save", 11, {.optional = 1}),
        T::method<&IBrxFolder::Delete>("Delete", 12),
    });
    return table;
}

// The numbers here are separate from those of folderTable. GetFlag and SetFlag name VT_BOOL for
// their second parameter because COM's VARIANT_BOOL is a plain 16-bit integer type, which does not
// tell a flag from a number.
const plat::DispatchTable& storedSearchTable()
{
    using T = plat::DispatchTableOf<IBrxStoredSearch>;
    static const plat::DispatchTable table(IID_IBrxStoredSearch, {
        T::propget<&IBrxStoredSearch::get_Name>("Name", 1),
        T::propput<&IBrxStoredSearch::put_Name>("Name", 1),
        T::propget<&IBrxStoredSearch::get_Id>("Id", 2),
        T::propget<&IBrxStoredSearch::get_Properties>("Properties", 3),
        T::propget<&IBrxStoredSearch::get_QueryText>("QueryText", 4),
        T::propput<&IBrxStoredSearch::put_QueryText>("QueryText", 4),
        T::method<&IBrxStoredSearch::GetFlag>("GetFlag", 5, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&IBrxStoredSearch::SetFlag>("SetFlag", 6, {.types = {0, plat::VT_BOOL}}),
        T::method<&IBrxStoredSearch::Prepare>("Prepare", 7),
        T::method<&IBrxStoredSearch::GetSearchProperty>("GetSearchProperty", 8, {.result = true}),
        T::method<&IBrxStoredSearch::SetSearchProperty>("SetSearchProperty", 9),
        T::method<&IBrxStoredSearch::Save>("Save", 10),
        T::method<&IBrxStoredSearch::Delete>("Delete", 11),
    });
    return table;
}

// The slash is refused because get_Path joins names with it: a folder "a/b" would read like a
// folder b inside a folder a. Save runs this check again, so it also covers names that did not
// come through put_Name.
void checkFolderName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxFolderName || name.find('/') != std::string::npos)
        refuse(E_INVALIDARG, "a folder name has 1 to 64 characters and no /");
}

// A stored search held in memory. The setters change row_ and values_ alone, and nothing reaches
// the store before Save. An object comes either from CreateStoredSearch, with its id taken but no
// row yet, or from openStoredSearch, which calls load() before handing it out.
class StoredSearchObject : public ApiObject<IBrxStoredSearch, storedSearchTable>, public PropertyOwner {
public:
    StoredSearchObject(std::shared_ptr<Session> session, sql::StoredSearchRow row, bool isNew)
        : row_(std::move(row)), new_(isNew)
    {
        // ownerSession is inherited, so it cannot stand in the initializer list and is set here.
        // The other methods use it without a test.
        ownerSession = std::move(session);
    }
    // Replaces the row, of which only the id needs to be set beforehand. The row and the values
    // are read in one transaction so that they belong together. It throws instead of returning an
    // HRESULT, so its caller has to release the object on failure.
    void load()
    {
        auto& s = *ownerSession;
        s.transaction(false, [&] {
            s.require(row_.id, kLevelView, "read this search");
            auto r = s.store().storedSearch(row_.id);
            if (!r)
                refuse(BRX_E_NOT_FOUND, "no stored search " + std::to_string(row_.id));
            row_ = *r;
            values_ = s.store().values(row_.id);
        });
    }
    IUnknown* ownerIdentity() override { return static_cast<IBrxStoredSearch*>(this); }
    std::vector<std::string> propertyNames() override { return {"brxId", "brxName", "brxSearch"}; }
    // A search without a brxSearch value reads as empty text, while a name outside propertyNames()
    // is refused.
    void readProperty(const std::string& name, VARIANT* value) override
    {
        plat::Variant out;
        if (name == "brxId")
            out = plat::Variant::ofText(std::to_string(row_.id));
        else if (name == "brxName")
            out = plat::Variant::ofText(row_.name);
        else if (name == "brxSearch")
            out = plat::Variant::ofText(values_.count(name) ? values_[name].front() : "");
        else
            refuse(BRX_E_NOT_FOUND, "no property " + name);
        // Cleared only once the result is ready, so a refused name leaves the caller's VARIANT as
        // it was.
        plat::VariantClear(value);
        *value = out.detach();
    }
    // A value without text empties the name but removes brxSearch altogether. Names other than
    // these two, brxId among them, are refused with E_ACCESSDENIED. The change waits in memory for
    // Save.
    void writeProperty(const std::string& name, const VARIANT& value) override
    {
        if (name == "brxName") {
            row_.name = textOf(value).value_or("");
        } else if (name == "brxSearch") {
            auto t = textOf(value);
            if (t)
                values_[name] = {*t};
            else
                values_.erase(name);
        } else {
            refuse(E_ACCESSDENIED, "the property " + name + " is kept by the repository");
        }
    }

    HRESULT get_Name(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(row_.name);
        });
    }
    HRESULT put_Name(BSTR name) override { return run([&] { row_.name = utf8(name); }); }
    HRESULT get_Id(VARIANT* id) override
    {
        return run([&] {
            if (!id)
                refuse(E_POINTER, "no place for the id");
            // VariantClear reads the type of the VARIANT and frees what it holds, so the caller
            // must pass an initialised one. Without this call an earlier string in it would leak.
            plat::VariantClear(id);
            *id = plat::Variant::ofText(std::to_string(row_.id)).detach();
        });
    }
    HRESULT get_Properties(IBrxProperties** properties) override
    {
        return run([&] { handOut(properties, makeProperties(*this)); });
    }
    HRESULT get_QueryText(BSTR* text) override
    {
        return run([&] {
            if (!text)
                refuse(E_POINTER, "no place for the text");
            // Works on a copy, so row_ keeps the placeholder and Save stores it unexpanded. After
            // Prepare("anna") the text "owner = %UserName%" reads "owner = anna"; after Prepare
            // with an empty name the placeholder shows again.
            std::string q = row_.queryText;
            if (!preparedFor_.empty())
                for (std::size_t at; (at = q.find("%UserName%")) != std::string::npos;)
                    q.replace(at, 10, preparedFor_);
            *text = newBstr(q);
        });
    }
    HRESULT put_QueryText(BSTR text) override
    {
        return run([&] {
            std::string q = utf8(text);
            // Checked before the assignment, so a text that is too long leaves the former one in
            // place.
            if (q.size() > kMaxSearchText)
                refuse(BRX_E_INVALID_VALUE, "a search text of at most 64 KiB");
            row_.queryText = std::move(q);
        });
    }
    HRESULT GetFlag(LONG flag, VARIANT_BOOL* set) override
    {
        return run([&] {
            if (!set)
                refuse(E_POINTER, "no place for the flag");
            // Flags count from 1 while bits count from 0, so flag n is bit n - 1. With row_.flags
            // at 5 (binary 101), flag 3 gives (5 >> 2) & 1 = 1 and flag 2 gives (5 >> 1) & 1 = 0.
            // The range check also keeps the shift from being negative.
            if (flag < 1 || flag > 32)
                refuse(E_INVALIDARG, "no flag " + std::to_string(flag));
            *set = (row_.flags >> (flag - 1)) & 1 ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT SetFlag(LONG flag, VARIANT_BOOL set) override
    {
        return run([&] {
            if (flag < 1 || flag > 32)
                refuse(E_INVALIDARG, "no flag " + std::to_string(flag));
            // Shifted as a 64-bit number because flag 32 needs 1 << 31 = 2147483648, which does
            // not fit a signed 32-bit integer.
            const std::int64_t bit = std::int64_t(1) << (flag - 1);
            // Any value but VARIANT_FALSE sets the flag, so a caller who passes 1 instead of
            // VARIANT_TRUE is understood. The other bits stay as they are.
            row_.flags = set != VARIANT_FALSE ? row_.flags | bit : row_.flags & ~bit;
        });
    }
    // The name lives in this object only and is not written by Save. It affects what get_QueryText
    // returns, not the text held in row_.
    HRESULT Prepare(BSTR userName) override { return run([&] { preparedFor_ = utf8(userName); }); }
    HRESULT GetSearchProperty(BSTR name, VARIANT* value) override
    {
        return run([&] {
            if (!value)
                refuse(E_POINTER, "no place for the value");
            auto it = row_.searchProperties.find(utf8(name));
            // Cleared before the result of the search is looked at, so an unknown name leaves the
            // caller with an empty VARIANT, unlike readProperty.
            plat::VariantClear(value);
            if (it == row_.searchProperties.end())
                refuse(BRX_E_NOT_FOUND, "no search property " + utf8(name));
            *value = plat::Variant::ofText(it->second).detach();
        });
    }
    // A value without text removes the property, after which GetSearchProperty answers
    // BRX_E_NOT_FOUND. The properties are part of row_ and so go to the store with it in Save.
    HRESULT SetSearchProperty(BSTR name, VARIANT value) override
    {
        return run([&] {
            auto t = textOf(value);
            if (t)
                row_.searchProperties[utf8(name)] = *t;
            else
                row_.searchProperties.erase(utf8(name));
        });
    }
    // Writes the row and the values in one transaction, so a failure in between does not leave one
    // without the other.
    HRESULT Save() override
    {
        return run([&] {
            auto& s = *ownerSession;
            s.transaction(true, [&] {
                if (new_) {
                    // A new search is not in the store yet, so there is no right on it to ask for;
                    // the folder that will hold it decides. Once saved, the search's own rights
                    // count.
                    s.require(row_.folderId, kLevelEdit, "keep a search in this folder");
                    s.store().insertObject(row_.id, kTypeStoredSearch, s.user(), nowText());
                    s.store().insertStoredSearch(row_);
                } else {
                    s.require(row_.id, kLevelEdit, "change this search");
                    s.store().updateStoredSearch(row_);
                }
                s.store().setValues(row_.id, values_);
            });
            // Reached only when the transaction went through. After a failure new_ stays true, and
            // the next Save inserts again instead of updating a row that does not exist.
            new_ = false;
        });
    }
    HRESULT Delete() override
    {
        return run([&] {
            auto& s = *ownerSession;
            s.transaction(true, [&] {
                // The right is asked for on the search itself, not on the folder that holds it.
                s.require(row_.id, kLevelEdit, "delete this search");
                s.store().deleteObject(row_.id);
            });
        });
    }

private:
    // The working copy, with changes not saved yet. load() overwrites it as a whole.
    sql::StoredSearchRow row_;
    // True until the first Save succeeds; it chooses between insert and update.
    bool new_;
    // Values by property name, as the store gave them. Save hands back the whole map, so values
    // other than brxSearch survive a change even though no property here shows them. The name is
    // not kept here but in row_.name.
    sql::ValueMap values_;
    // Empty means not prepared: placeholders are then left as they stand.
    std::string preparedFor_;
};

// A folder held in memory, in the same manner as a stored search: the name and the permissions are
// changed here and written by Save. Filing, unfiling and deleting go to the store at once and
// therefore need a saved folder.
class FolderObject : public ApiObject<IBrxFolder, folderTable> {
public:
    FolderObject(std::shared_ptr<Session> session, sql::FolderRow row, bool isNew)
        : session_(std::move(session)), row_(std::move(row)), new_(isNew),
          permissions_(std::make_shared<std::vector<sql::PermissionRow>>())
    {
    }
    // Needs only the id in row_. It throws on failure, so openFolder has to release the object.
    void load()
    {
        session_->transaction(false, [&] {
            session_->require(row_.id, kLevelView, "read this folder");
            auto r = session_->store().folder(row_.id);
            if (!r)
                refuse(BRX_E_NOT_FOUND, "no folder " + std::to_string(row_.id));
            row_ = *r;
            // Two copies are kept: stored_ remains as read, while *permissions_ may be edited.
            // Save compares the two to see whether permissions changed. The assignment goes
            // through the pointer, so a permissions object already handed out goes on sharing the
            // same list.
            stored_ = session_->store().permissions(row_.id);
            *permissions_ = stored_;
        });
    }
    // A new folder has an id but no row in the store, so nothing can be filed in it, listed from
    // it or created below it before Save.
    void requireSaved() const
    {
        if (new_)
            refuse(E_UNEXPECTED, "the folder is not saved");
    }

    HRESULT get_Id(VARIANT* id) override
    {
        return run([&] {
            if (!id)
                refuse(E_POINTER, "no place for the id");
            plat::VariantClear(id);
            *id = plat::Variant::ofText(std::to_string(row_.id)).detach();
        });
    }
    // Walks from this folder up to the top and puts each parent's name in front. For C in B in A,
    // p grows from "/C" to "/B/C" to "/A/B/C". Its own name comes from row_, so a rename not yet
    // saved already shows, whereas the parents' names are those in the store.
    HRESULT get_Path(BSTR* path) override
    {
        return run([&] {
            if (!path)
                refuse(E_POINTER, "no place for the path");
            std::string p = "/" + row_.name;
            session_->transaction(false, [&] {
                auto parent = row_.parentId;
                // The limit ends the walk even if parent ids in the store form a ring. A parent
                // that is not found ends it too, and the path then begins at the last folder
                // found.
                for (int depth = 0; parent && depth < 1000; ++depth) {
                    auto f = session_->store().folder(*parent);
                    if (!f)
                        break;
                    p = "/" + f->name + p;
                    parent = f->parentId;
                }
            });
            *path = newBstr(p);
        });
    }
    HRESULT get_Name(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(row_.name);
        });
    }
    HRESULT put_Name(BSTR name) override
    {
        return run([&] {
            const std::string n = utf8(name);
            // Checked before row_ is touched, so a refused name leaves the old one.
            checkFolderName(n);
            row_.name = n;
        });
    }
    HRESULT get_SubFolders(IBrxCollection** folders) override
    {
        return run([&] {
            requireSaved();
            std::vector<std::int64_t> ids = session_->transaction(false, [&] {
                std::vector<std::int64_t> out;
                // Folders that the user may not view are left out without an error, and so is an
                // id that has no object. The comparison with >= relies on levels that grow with
                // the rights they give.
                for (const auto& f : session_->store().subFolders(row_.id))
                    if (auto o = session_->store().object(f.id); o && session_->levelOn(*o) >= kLevelView)
                        out.push_back(f.id);
                return out;
            });
            handOut(folders, folderCollection(session_, ids));
        });
    }
    HRESULT GetContents(LONG kind, IBrxCollection** contents) override
    {
        return run([&] {
            requireSaved();
            // Refused before the transaction begins, so from here on a kind other than 1 means
            // stored searches.
            if (kind != 1 && kind != 2)
                refuse(E_INVALIDARG, "contents of kind 1 (documents) or 2 (stored searches)");
            auto& s = *session_;
            std::vector<std::int64_t> ids = s.transaction(false, [&] {
                // The folder must be viewable as a whole, or the call fails; the single items are
                // then filtered without an error.
                s.require(row_.id, kLevelView, "read this folder");
                std::vector<std::int64_t> out;
                for (auto id : kind == 1 ? s.store().documentsInFolder(row_.id) : s.store().storedSearchesIn(row_.id))
                    if (auto o = s.store().object(id); o && s.levelOn(*o) >= kLevelView)
                        out.push_back(id);
                return out;
            });
            if (kind == 1) {
                // documentCollection takes ids as text, unlike folderCollection, hence the
                // conversion.
                std::vector<std::string> texts;
                for (auto id : ids)
                    texts.push_back(std::to_string(id));
                handOut(contents, documentCollection(session_, texts));
                return;
            }
            // The collection outlives this call, so its functions share the list through a
            // shared_ptr and do not refer to the local ids.
            auto shared = std::make_shared<std::vector<std::int64_t>>(ids);
            // A local copy for the lambda to capture. Naming session_ there would capture this,
            // and the folder object may be gone while the collection is still in use. Each search
            // is opened only when its item is asked for.
            auto session = session_;
            handOut(contents, makeCollection({[shared] { return static_cast<LONG>(shared->size()); },
                                              [session, shared](LONG i) {
                                                  return openStoredSearch(session, (*shared)[static_cast<std::size_t>(i)]);
                                              },
                                              nullptr}));
        });
    }
    // The object handed out gets permissions_ itself, not a copy, so that Save of this folder sees
    // what was edited through it.
    HRESULT get_Permissions(IBrxPermissions** permissions) override
    {
        return run([&] {
            handOut(permissions, makePermissions(session_, permissions_, static_cast<IBrxFolder*>(this)));
        });
    }
    // Takes an id and returns an unsaved folder; the store gets its row only when the caller calls
    // Save on it. The edit right is asked for now, so that a refusal comes early, and again in
    // that Save.
    HRESULT CreateSubFolder(BSTR name, IBrxFolder** folder) override
    {
        return run([&] {
            requireSaved();
            const std::string n = utf8(name);
            checkFolderName(n);
            const std::int64_t id = session_->transaction(true, [&] {
                session_->require(row_.id, kLevelEdit, "add a folder here");
                return session_->store().nextObjectId();
            });
            handOut(folder, make<FolderObject, IBrxFolder>(session_, sql::FolderRow{id, row_.id, n}, true));
        });
    }
    HRESULT CreateStoredSearch(BSTR name, IBrxStoredSearch** search) override
    {
        return run([&] {
            requireSaved();
            // A writing transaction although no row is inserted, because an id is handed out. The
            // id must be known here: the new object answers get_Id before it is saved.
            const std::int64_t id = session_->transaction(true, [&] {
                session_->require(row_.id, kLevelEdit, "keep a search in this folder");
                return session_->store().nextObjectId();
            });
            sql::StoredSearchRow row;
            row.id = id;
            row.folderId = row_.id;
            row.name = utf8(name);
            handOut(search, make<StoredSearchObject, IBrxStoredSearch>(session_, row, true));
        });
    }
    // Filing needs the right to edit the folder but only to view the document. The test for an
    // earlier filing and the filing itself share one transaction; a second filing in the same
    // folder is an error, not ignored.
    HRESULT File(plat::IDispatch* document) override
    {
        return run([&] {
            requireSaved();
            const std::int64_t doc = documentIdOf(document);
            auto& s = *session_;
            s.transaction(true, [&] {
                s.require(row_.id, kLevelEdit, "file documents in this folder");
                s.require(doc, kLevelView, "read this document");
                if (s.store().isFiled(row_.id, doc))
                    refuse(BRX_E_ALREADY_FILED, "the document is filed in this folder already");
                s.store().file(row_.id, doc);
            });
        });
    }
    // Only the folder's edit right counts, with none asked for on the document. A document that is
    // not in this folder is an error. Filings in other folders are not touched, as both ids are
    // passed to unfile.
    HRESULT Unfile(plat::IDispatch* document) override
    {
        return run([&] {
            requireSaved();
            const std::int64_t doc = documentIdOf(document);
            auto& s = *session_;
            s.transaction(true, [&] {
                s.require(row_.id, kLevelEdit, "take documents out of this folder");
                if (!s.store().isFiled(row_.id, doc))
                    refuse(BRX_E_NOT_FILED, "the document is not filed in this folder");
                s.store().unfile(row_.id, doc);
            });
        });
    }
    // The argument is accepted and ignored. Name and permissions are checked before the
    // transaction, so invalid ones cost no work in the store.
    HRESULT Save(VARIANT) override
    {
        return run([&] {
            checkFolderName(row_.name);
            checkPermissions(*permissions_);
            auto& s = *session_;
            s.transaction(true, [&] {
                if (new_) {
                    // The folder itself has no entry yet, so the right is asked for on the parent
                    // that is to receive it.
                    if (row_.parentId)
                        s.require(*row_.parentId, kLevelEdit, "add a folder here");
                    const std::string added = nowText();
                    s.store().insertObject(row_.id, kTypeFolder, s.user(), added);
                    s.store().insertFolder(row_);
                    s.store().setPermissions(row_.id, *permissions_);
                    // Every folder has a custom object of its own, for what its users keep about it.
                    const std::int64_t custom = s.store().nextObjectId();
                    s.store().insertObject(custom, kTypeCustomObject, s.user(), added);
                    // The last field joins the three before it: for folder 12 it is
                    // "KELDROPG^VAZUDE^12". Delete finds the custom object by that same text.
                    s.store().insertCustom({custom, "KELDROPG", "VAZUDE", std::to_string(row_.id),
                                            folderCustomObjectId(row_.id)});
                    // Without a general group in the library's properties the custom object gets
                    // no permissions from here.
                    if (auto general = s.store().libraryProperty(kGeneralGroupProperty); general && !general->empty())
                        s.store().setPermissions(custom, {{*general, kTypeGroup, kLevelEdit}});
                    return;
                }
                // Viewing is enough to get this far, because what else is needed depends on what
                // changed: edit for a new name, full for new permissions. A user who only views
                // and has changed nothing can therefore save without an error.
                const int level = s.levelOn(s.require(row_.id, kLevelView, "read this folder"));
                auto stored = s.store().folder(row_.id);
                if (!stored)
                    refuse(BRX_E_NOT_FOUND, "the folder was deleted");
                // Compared with the name in the store now, not with the one that was loaded.
                if (stored->name != row_.name) {
                    if (level < kLevelEdit)
                        refuse(E_ACCESSDENIED, "the user " + s.user() + " may not rename this folder");
                    s.store().updateFolder(row_);
                }
                // Compared with the list as last read or saved. When it was not edited here
                // nothing is written, so a mere rename leaves permissions alone that someone else
                // has changed meanwhile.
                if (*permissions_ != stored_) {
                    if (level < kLevelFull)
                        refuse(E_ACCESSDENIED, "the user " + s.user() + " may not change this folder's permissions");
                    s.store().setPermissions(row_.id, *permissions_);
                }
            });
            // Set after the transaction only. After a failure the object still counts as new or
            // changed, and Save can be tried again.
            new_ = false;
            stored_ = *permissions_;
        });
    }
    // Folders inside prevent the deletion, while stored searches inside go with the folder.
    // Documents filed here are not deleted.
    HRESULT Delete() override
    {
        return run([&] {
            requireSaved();
            auto& s = *session_;
            s.transaction(true, [&] {
                s.require(row_.id, kLevelEdit, "delete this folder");
                // Counts subfolders that the user may not view as well, so a folder can look empty
                // in get_SubFolders and still be refused here.
                if (!s.store().subFolders(row_.id).empty())
                    refuse(BRX_E_NOT_EMPTY, "the folder holds folders");
                for (auto search : s.store().storedSearchesIn(row_.id))
                    s.store().deleteObject(search);
                // The custom object is an object with an id of its own, so it has to be deleted
                // separately; it is skipped when none is found.
                if (auto custom = s.store().custom(folderCustomObjectId(row_.id)))
                    s.store().deleteObject(custom->id);
                s.store().deleteObject(row_.id);
            });
        });
    }

private:
    std::shared_ptr<Session> session_;
    sql::FolderRow row_;
    // True until the first Save succeeds. requireSaved() tests it, and Save chooses by it between
    // insert and change.
    bool new_;
    // The permissions as last read or saved, the measure for what Save has to write.
    std::vector<sql::PermissionRow> stored_;
    // Shared with the permissions objects handed out, which may outlive this folder object. Made
    // in the constructor, so it is not null even before load().
    std::shared_ptr<std::vector<sql::PermissionRow>> permissions_;
};

}  // namespace

// Save builds the key with this function and Delete looks it up with it. A change of the form
// would leave the custom objects of existing folders unfound.
std::string folderCustomObjectId(std::int64_t folderId) { return "KELDROPG^VAZUDE^" + std::to_string(folderId); }

// Returns a loaded folder with one reference that the caller must release. It throws when the
// folder is missing or may not be viewed.
plat::IDispatch* openFolder(std::shared_ptr<Session> session, std::int64_t id)
{
    IBrxFolder* folder = make<FolderObject, IBrxFolder>(std::move(session), sql::FolderRow{id, std::nullopt, {}}, false);
    try {
        // The cast down holds because make() has just created this very class.
        static_cast<FolderObject*>(folder)->load();
    } catch (...) {
        // The pointer is a raw one, so nothing else would give the reference back when load()
        // throws.
        folder->Release();
        throw;
    }
    return folder;
}

plat::IDispatch* newTopFolder(std::shared_ptr<Session> session)
{
    // Must come before the next line, which moves session away.
    const std::int64_t id = session->transaction(true, [&] { return session->store().nextObjectId(); });
    // The name is a valid start that the caller may change with put_Name. With no parent id the
    // folder is a top one, and it enters the store with Save.
    return make<FolderObject, IBrxFolder>(std::move(session), sql::FolderRow{id, std::nullopt, "New folder"}, true);
}

// As openFolder does, this fills in only the id and lets load() fetch the rest, releasing the
// object when that throws.
plat::IDispatch* openStoredSearch(std::shared_ptr<Session> session, std::int64_t id)
{
    sql::StoredSearchRow row;
    row.id = id;
    IBrxStoredSearch* search = make<StoredSearchObject, IBrxStoredSearch>(std::move(session), row, false);
    try {
        static_cast<StoredSearchObject*>(search)->load();
    } catch (...) {
        search->Release();
        throw;
    }
    return search;
}

IBrxCollection* folderCollection(std::shared_ptr<Session> session, std::vector<std::int64_t> ids)
{
    // The list of ids is fixed here, but each folder is opened when its item is asked for. One
    // that was deleted in the meantime still counts in the size and fails only on access.
    auto shared = std::make_shared<std::vector<std::int64_t>>(std::move(ids));
    return makeCollection({[shared] { return static_cast<LONG>(shared->size()); },
                           [session, shared](LONG i) { return openFolder(session, (*shared)[static_cast<std::size_t>(i)]); },
                           [shared](const std::string& key) -> std::optional<LONG> {
                               // The key is the id in decimal and must match as text: "12" finds
                               // folder 12, "012" does not. The result is the position from 0, as
                               // the function above takes it.
                               for (std::size_t i = 0; i < shared->size(); ++i)
                                   if (std::to_string((*shared)[i]) == key)
                                       return static_cast<LONG>(i);
                               return std::nullopt;
                           }});
}

}  // namespace brx::detail
