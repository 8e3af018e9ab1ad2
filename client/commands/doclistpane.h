// client/commands/doclistpane.h — the document list view as a dialog of the
// client commands shows it in one of its list controls: the library's current
// view (or, without one, the columns of the rows read), the rows the library
// reads for a list of document ids, the user's sort by a column click, and
// the ids of the rows chosen. Internal to QanClCmd.
#pragma once

#include "client/commands/vyxdoclistview.h"

#include "core/objects/lists/typedlists.h"
#include "platform/control.h"

#include <string>
#include <vector>

namespace clcmd {

// A result set made of texts: the column names of the values, and per row
// the fixed columns of a result row followed by one value per column.
// Without rows it holds the columns alone. False when it cannot be
// allocated (rows is then empty).
bool docListRowsFromTexts(DocSearchResults* rows, LONG libType, const std::vector<std::string>& columns,
                          const std::vector<std::vector<std::string>>& texts);

class DocListPane {
public:
    DocListPane();
    ~DocListPane();
    DocListPane(const DocListPane&) = delete;
    DocListPane& operator=(const DocListPane&) = delete;

    // Takes the list control over, with the library's current view.
    void attach(plat::Control* list, bool multipleSelection, bool stateImages, bool relationImages, bool flat);
    // Shows the documents (in place of what was shown) as the library reads
    // them in the view's columns. When the library cannot read them, each
    // still gets a row of what its id knows (file name and id), so that the
    // user sees and can choose every document. The answer of the read.
    HRESULT show(const utlVyxList* docIds, plat::HWND parent, ClientLib* lib);
    // Shows the rows (in place of what was shown); without a view the
    // columns are those of the rows.
    HRESULT show(const DocSearchResults* rows, ClientLib* lib);
    void clear();
    void selectAll();
    int rowCount() const;
    // The document ids of the chosen rows (mode 0x2) or of all rows (0x1).
    void ids(utlVyxList* out, LONG mode);
    // The list's own events: a column click sorts. True when it was one.
    bool handle(const plat::ControlEvent& event);

    DocListViewState state;

private:
    plat::Control* list_ = nullptr;
    ViewDisplayProperties viewDisplay_{};   // the view's columns, as attach found them
};

} // namespace clcmd
