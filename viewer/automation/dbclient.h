// viewer/automation/dbclient.h — the viewer's client of a document
// repository's automation model: one driver class per kind of repository
// object, one method per automation method, every call made by name (the
// dispatch id looked up on first use and kept).
//
// A string result points into the driver's own buffer, valid until the next
// call that writes that buffer or until the driver goes. A failing model call
// throws DispatchError out of the method; only GetBitmap and the factories
// catch it.
#pragma once

#include "platform/dispatchdriver.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::gdi {
class Bitmap;
}

namespace viewer::automation {

// The driver and its error are the platform's; the model's classes use
// them under these names.
using plat::DispatchDriver;
using plat::DispatchError;
using plat::unknownIds;

class CDBDispatch : public DispatchDriver {
public:
    using DispatchDriver::DispatchDriver;
    virtual bool IsValid() = 0;
};

class CDBObject : public CDBDispatch {
public:
    CDBObject(plat::IDispatch* dispatch, bool autoRelease) noexcept : CDBDispatch(dispatch, autoRelease) {}
    bool IsValid() override { return true; }
    virtual void SetAutoRelease(bool autoRelease) { setAutoReleaseFlag(autoRelease); }

    std::int32_t GetError();
    const char* GetErrorString(std::int32_t error);
    std::int32_t Version();
    const char* GetSystemString();

protected:
    // Takes the pointer and the cached answers of another object.
    CDBObject(CDBObject& from) noexcept;
    // A member that fills an array of names: TRUE and the names appended.
    bool askNames(plat::DISPID& cache, const char* name, std::vector<std::string>& names);

private:
    enum { kGetError, kGetErrorString, kVersion, kGetSystemString, kCount };
    std::array<plat::DISPID, kCount> ids_ = unknownIds<kCount>();
    std::int32_t version_ = 0;
    std::string errorText_;
    std::string systemString_;
};

class CDBIcon;

class CDBNode : public CDBObject {
public:
    CDBNode(plat::IDispatch* dispatch, bool autoRelease) noexcept : CDBObject(dispatch, autoRelease) {}
    bool IsValid() override { return CDBObject::IsValid(); }

    CDBNode* GetParent();
    CDBIcon* GetIconObject(bool large);
    bool IsItem();
    bool IsSame(CDBNode* other);
    bool IsDescendantOf(CDBNode* other);
    bool Delete();
    bool CanMove();
    bool CanEdit();
    bool CanDelete();
    bool CanCopy();
    bool CanChangeAccessRights();
    bool ChangeAccessRights();
    bool IsModified();
    bool IsDeleted();
    bool CommitChanges();
    bool SetProperty(const std::string& name, const std::string& value);
    const char* GetProperty(const std::string& name);
    bool SetProperties(const std::vector<std::string>& names, const std::vector<std::string>& values);
    bool GetProperties(const std::vector<std::string>& names, std::vector<std::string>& values);
    bool GetAvailableProperties(std::vector<std::string>& names);
    bool GetPropertyInfo(const std::vector<std::string>& names, std::vector<std::int32_t>& first,
                         std::vector<std::int32_t>& second, std::vector<std::uint8_t>& bytes);

    // -1 until IsItem has been asked.
    int itemFlag() const noexcept { return item_; }

protected:
    CDBNode(CDBNode& from) noexcept;
    bool askFlag(int which, const char* name);

private:
    enum {
        kGetParent, kGetIconObject, kIsItem, kIsSame, kIsDescendantOf, kDelete, kCanMove, kCanEdit, kCanDelete,
        kCanCopy, kCanChangeAccessRights, kChangeAccessRights, kIsModified, kIsDeleted, kCommitChanges,
        kSetProperty, kGetProperty, kSetProperties, kGetProperties, kGetAvailableProperties, kGetPropertyInfo,
        kCount
    };
    std::array<plat::DISPID, kCount> ids_ = unknownIds<kCount>();
    std::string property_;
    bool modified_ = false;
    int item_ = -1;
};

class CDBItem : public CDBNode {
public:
    explicit CDBItem(CDBNode& from) noexcept;
    bool IsValid() override { return true; }

    const char* GetFileName(bool flag);
    bool ReleaseFile(bool flag);
    const char* BeginExport();
    bool EndExport();
    bool CancelExport();
    bool CanAddCommentFile();
    bool CanLaunch();
    bool CanExport();
    bool LaunchFile();
    bool AddCommentFile(const std::string& path);
    const char* GetCommentFile(bool flag);
    bool ReleaseCommentFile(bool flag);

private:
    enum {
        kGetFileName, kReleaseFile, kBeginExport, kEndExport, kCancelExport, kCanAddCommentFile, kCanLaunch,
        kCanExport, kAddCommentFile, kGetCommentFile, kReleaseCommentFile, kLaunchFile, kCount
    };
    bool flag(int which, const char* name);
    std::array<plat::DISPID, kCount> ids_ = unknownIds<kCount>();
    std::string fileName_;
    std::string commentFile_;
};

class CDBObjectList;

class CDBContainer : public CDBNode {
public:
    explicit CDBContainer(CDBNode& from) noexcept;
    bool IsValid() override { return true; }

    CDBNode* MoveInto(CDBNode* target);
    CDBNode* CopyInto(CDBNode* target);
    CDBNode* CreateChildItem(const std::string& name);
    CDBNode* CreateChildContainer();
    bool CanAcceptChildren();
    bool CanAddChildItem();
    bool CanAddChildContainer();
    bool CanAcceptObject(CDBNode* object);
    bool HasChildren(bool flag);
    CDBObjectList* GetChildren(bool flag);

private:
    enum {
        kMoveInto, kCopyInto, kCreateChildItem, kCreateChildContainer, kCanAcceptChildren, kCanAddChildItem,
        kCanAddChildContainer, kCanAcceptObject, kHasChildren, kGetChildren, kCount
    };
    bool flag(int which, const char* name);
    std::array<plat::DISPID, kCount> ids_ = unknownIds<kCount>();
};

class CDBObjectList : public CDBObject {
public:
    CDBObjectList(plat::IDispatch* dispatch, bool autoRelease) noexcept;
    bool IsValid() override { return true; }

    std::int32_t CurrentCount();
    std::int32_t TotalCount();
    CDBNode* GetObject(std::int32_t index);
    // The wrappers (null ones included) are appended; the caller owns them.
    bool GetListOfObjects(std::int32_t start, std::int32_t count, std::vector<CDBNode*>& objects);
    bool GetRecommendedProperties(std::vector<std::string>& names);
    bool IsQueryFinished();

private:
    enum { kCurrentCount, kTotalCount, kGetObject, kGetListOfObjects, kGetRecommendedProperties, kIsQueryFinished, kCount };
    std::array<plat::DISPID, kCount> ids_ = unknownIds<kCount>();
};

class CDBIcon : public CDBObject {
public:
    CDBIcon(plat::IDispatch* dispatch, bool autoRelease) noexcept;
    bool IsValid() override { return true; }

    const char* GetIDString();
    bool IsBitmap();
    std::int32_t GetIcon(bool flag);
    // A new bitmap of the model's bytes (the caller deletes it), or null.
    plat::gdi::Bitmap* GetBitmap(bool flag);
    std::int32_t GetCursor();

private:
    enum { kGetIDString, kIsBitmap, kGetIcon, kGetBitmap, kGetCursor, kCount };
    std::array<plat::DISPID, kCount> ids_ = unknownIds<kCount>();
    std::string idString_;
    std::int32_t bitmap_ = -1;
};

// The factories: a new wrapper of the pointer or null. With addRef the
// wrapper takes a reference of its own; with autoRelease it releases its
// reference at the end.
CDBNode* CreateDBNode(plat::IDispatch* dispatch, bool addRef, bool autoRelease);
CDBObjectList* CreateDBObjectList(plat::IDispatch* dispatch, bool addRef, bool autoRelease);
CDBIcon* CreateDBIcon(plat::IDispatch* dispatch, bool addRef, bool autoRelease);

} // namespace viewer::automation
