// An automation object of the tests whose members are scripted: each name
// gets a dispatch id and a function of the arguments (in call order) that
// fills the result. It counts lookups and calls by name, and its references.
#pragma once

#include "platform/bstr.h"
#include "platform/utf16.h"
#include "platform/variant.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace automationtest {

// Plays another program's automation object by running functions registered under its member
// names. on() ties a name to an id and a function; a client asks GetIDsOfNames for the id and
// passes it to Invoke, which puts the arguments back in call order and runs the function. Both
// steps count by name, so a test can tell a cached id from a repeated lookup. The object deletes
// itself with its last reference, so it has to be created with new and its counters read while a
// reference is still held.
class ScriptedServer : public plat::IDispatch {
public:
    using Member = std::function<plat::HRESULT(std::vector<VARIANT*>& arguments, VARIANT* result)>;

    // Starts with one reference, the creator's.
    ScriptedServer() = default;

    void on(const std::string& name, Member member)
    {
        // Ids count up from 100 in the order names first appear: 100, then 101. Nothing is erased
        // from ids_, so its size cannot yield an id already given out. Scripting a known name
        // again keeps its id and replaces only the function.
        auto [it, added] = ids_.try_emplace(name, static_cast<plat::DISPID>(ids_.size() + 100));
        members_[it->second] = {name, std::move(member)};
    }
    // Shorthands for members that answer a constant.
    void answerBool(const std::string& name, bool value)
    {
        on(name, [value](auto&, VARIANT* r) {
            r->vt = plat::VT_BOOL;
            r->boolVal = value ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
            return plat::S_OK;
        });
    }
    void answerLong(const std::string& name, plat::LONG value)
    {
        on(name, [value](auto&, VARIANT* r) {
            r->vt = plat::VT_I4;
            r->lVal = value;
            return plat::S_OK;
        });
    }
    void answerText(const std::string& name, const std::string& value)
    {
        on(name, [value](auto&, VARIANT* r) {
            r->vt = plat::VT_BSTR;
            r->bstrVal = plat::bstrFromUtf8(value);
            return plat::S_OK;
        });
    }
    // Hands out another object with a reference of its own.
    void answerObject(const std::string& name, plat::IDispatch* object)
    {
        on(name, [object](auto&, VARIANT* r) {
            r->vt = plat::VT_DISPATCH;
            r->pdispVal = object;
            // The result carries a counted reference, while the lambda keeps a bare pointer:
            // object has to be alive whenever the member is called.
            if (object)
                object->AddRef();
            return plat::S_OK;
        });
    }

    int calls(const std::string& name) const
    {
        auto it = calls_.find(name);
        return it == calls_.end() ? 0 : it->second;
    }
    int lookups(const std::string& name) const
    {
        auto it = lookups_.find(name);
        return it == lookups_.end() ? 0 : it->second;
    }
    plat::ULONG refs() const { return refs_; }
    // Throws std::out_of_range for a name that was not scripted.
    plat::DISPID idOf(const std::string& name) const { return ids_.at(name); }

    plat::HRESULT QueryInterface(plat::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return plat::E_POINTER;
        *object = nullptr;
        if (iid != plat::IID_IUnknown && iid != plat::IID_IDispatch)
            return plat::E_NOINTERFACE;
        *object = static_cast<plat::IDispatch*>(this);
        AddRef();
        return plat::S_OK;
    }
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override
    {
        // Copied first, because refs_ is gone once the object has deleted itself.
        const plat::ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    plat::HRESULT GetTypeInfoCount(plat::UINT* count) override
    {
        *count = 0;
        return plat::S_OK;
    }
    plat::HRESULT GetTypeInfo(plat::UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    plat::HRESULT GetIDsOfNames(plat::REFIID, plat::LPOLESTR* names, plat::UINT count, plat::LCID,
                                plat::DISPID* ids) override
    {
        const std::string name = plat::toUtf8(std::u16string_view(names[0]));
        // Counted before the name is checked, so lookups of unknown names show up too.
        ++lookups_[name];
        auto it = ids_.find(name);
        // Only names[0] is resolved; the ids of further names stay at -1.
        for (plat::UINT i = 0; i < count; ++i)
            ids[i] = -1;
        if (it == ids_.end() || !members_.count(it->second))
            return plat::DISP_E_UNKNOWNNAME;
        ids[0] = it->second;
        return plat::S_OK;
    }
    plat::HRESULT Invoke(plat::DISPID id, plat::REFIID, plat::LCID, plat::WORD flags, plat::DISPPARAMS* params,
                         VARIANT* result, plat::EXCEPINFO* exception, plat::UINT*) override
    {
        auto it = members_.find(id);
        // The flags must equal DISPATCH_METHOD exactly; a method call combined with a property
        // read is refused.
        if (it == members_.end() || flags != plat::DISPATCH_METHOD)
            return plat::DISP_E_MEMBERNOTFOUND;
        // Counted before the function runs, so a call that fails counts as well.
        ++calls_[it->second.name];
        std::vector<VARIANT*> arguments;
        // The arguments arrive last first: with cArgs 2 this takes rgvarg[1], then rgvarg[0]. The
        // test comes before the decrement because i is unsigned.
        for (plat::UINT i = params->cArgs; i-- > 0;)
            arguments.push_back(&params->rgvarg[i]);
        // Members write their result without checking the pointer, so a caller that passes none
        // gets this one filled instead.
        plat::Variant scratch;
        const plat::HRESULT hr = it->second.member(arguments, result ? result : &scratch);
        if (hr == plat::DISP_E_EXCEPTION && exception)
            exception->bstrDescription = plat::bstrFromUtf8(failure);
        return hr;
    }

    // The description a member's DISP_E_EXCEPTION carries.
    std::string failure = "the model failed";

protected:
    // Protected, so that Release is the way to destroy the object and it cannot be a local
    // variable.
    virtual ~ScriptedServer() = default;

private:
    struct Scripted {
        std::string name;
        Member member;
    };
    std::map<std::string, plat::DISPID> ids_;
    std::map<plat::DISPID, Scripted> members_;
    std::map<std::string, int> calls_;
    std::map<std::string, int> lookups_;
    plat::ULONG refs_ = 1;
};

} // namespace automationtest
