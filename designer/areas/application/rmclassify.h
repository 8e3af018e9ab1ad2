// designer/areas/application/rmclassify.h — records-management
// classification: the file-plan picker (an export other editors call), the
// list of up to ten classifications of a class with its default mark, and
// the loading of the records client.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "interfaces/cfgtwexports.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"
#include "platform/window.h"

#include <string>
#include <vector>

struct ClientLib;


namespace cfgtw {

inline constexpr UINT kClassifyPickerDialog = 20715;
inline constexpr UINT kClassifyListDialog = 20750;
inline constexpr int kClassificationMax = kClassMapCount;

// The records client, taken from the suite's own module folder first.
plat::ModuleHandle loadRecordsClient();

// One row of the classification list.
struct Classification {
    bool isDefault = false;
    std::string path;
    std::string recordType;
    LONG viewId = 0, recordTypeId = 0, componentId = 0;
};

// The rows and their rules, apart from the dialog that shows them.
class ClassificationList {
public:
    // The rows of the record's block: entries while the component id is
    // above 0, at most ten.
    void load(const ClassMapEntry (&entries)[kClassMapCount]);
    // Every entry's component id is set to -1, then the rows written in order.
    void store(ClassMapEntry (&entries)[kClassMapCount]) const;
    bool full() const { return rows_.size() >= static_cast<std::size_t>(kClassificationMax); }
    // False when full or when a row of the same three ids exists; the
    // first row becomes the default.
    bool add(Classification row);
    // Removes the rows; a removed default moves to the first row left when
    // at least two rows were there.
    void remove(std::vector<int> indexes);
    void setDefault(int index);
    const std::vector<Classification>& rows() const { return rows_; }

private:
    std::vector<Classification> rows_;
};

// The list's dialog over the class record's block; true when OK stored it.
bool runClassificationList(plat::HWND owner, plat::ModuleHandle ter, ClientLib* lib, const LibCfg* libCfg,
                           ClassMapEntry (&entries)[kClassMapCount]);

} // namespace cfgtw
