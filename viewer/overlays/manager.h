// viewer/overlays/manager.h — the annotation manager of one page image: the
// annotations in drawing order (index 0 at the bottom) with their names, the
// one selection, the annotation in creation and the one in in-place editing,
// and the hit test, selection, stacking and drawing the C interface
// (viewer/overlays/qzoverlay.h) is built on.
//
// A manager's handle is a 32-bit id of a live manager; an id of a manager
// that is gone, or one made up, names nothing and is refused.
#pragma once

#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/qzoverlay.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qzov {

class CqzOvManager : public COvHost {
public:
    CqzOvManager();
    ~CqzOvManager() override;
    CqzOvManager(const CqzOvManager&) = delete;
    CqzOvManager& operator=(const CqzOvManager&) = delete;

    // The live, set-up manager of a handle; null for any other value.
    static CqzOvManager* fromHandle(QZOV_HANDLE handle);
    QZOV_HANDLE handle() const { return handle_; }
    // A live annotation object (of this process); the list's entries are
    // checked with it before they are used.
    static bool isAnnotation(const CqzOvBase* a);

    // --- What the annotations ask of their manager.
    std::int32_t imageWidth() const override { return width; }
    std::int32_t imageHeight() const override { return height; }
    bool keepWithinImage() const override { return keepWithin != 0; }
    bool creating() const override { return creatingNow != 0; }
    void setCreating(bool on) override { creatingNow = on ? 1 : 0; }
    void setCancelled(bool on) override { cancelled = on ? 1 : 0; }
    std::string makeName() override;   // generateOvName below
    int selectedIndex() override { return currentSelection(); }
    int indexOf(const CqzOvBase* a) override;
    void selectEntry(int index, bool select) override { selectIndex(index, select, true); }
    CqzOvBase* objectUnderEdit() const override { return editing; }
    void setObjectUnderEdit(CqzOvBase* a) override { editing = a; }
    int deleteSelected(QzOvRepaint* repaint) override { return deleteSelected(repaint, nullptr); }
    // As above; refused receives the annotation that may not be deleted.
    int deleteSelected(QzOvRepaint* repaint, CqzOvBase** refused);

    // --- Fields, in the order the host's model has them.
    std::int32_t initialised = 0;
    std::int32_t creatingNow = 0;   // the factory runs for an interactive creation
    std::int32_t cancelled = 0;     // the user cancelled that creation
    std::int32_t keepWithin = 0;
    std::int32_t selected = -1;
    std::int32_t width = 0;         // of the page image, pixels
    std::int32_t height = 0;
    CqzOvBase* editing = nullptr;
    CqzOvBase* inCreation = nullptr;
    std::uint16_t imageNumber = 0;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
    std::vector<CqzOvBase*> annotations;   // may hold null while only the name is known
    std::vector<std::string> names;        // may be one longer while an object loads by name
    std::vector<std::uint32_t> imageNumbers;
    std::int32_t lastErasedType = 0;

    int count() const { return static_cast<int>(annotations.size()); }
    // The list entry at an index that passes the annotation check; null
    // otherwise (an empty entry included).
    CqzOvBase* at(int index) const;

    // The topmost annotation hit by the working rectangle (null: the
    // topmost selected one), preferring a selected one when asked; -1 for
    // nothing and for a damaged entry.
    int hitTest(const OvRect* working, const QzOvDisplayInfo* info, bool preferSelected, bool ignoreRect = false);
    // The selected index, forgotten when it no longer names a visible,
    // selectable annotation.
    int currentSelection();
    // Selects or unselects one index (clamped to the list).
    bool selectIndex(int index, bool select, bool redraw);

    // Appends, inserts and removes keep the three lists parallel.
    void append(CqzOvBase* a);
    void insertAt(int index, CqzOvBase* a);
    CqzOvBase* removeAt(int index);

    // The list steps: the next or previous visible annotation, wrapping; the
    // current selection when there is none to go to.
    int nextVisible(int current) const;
    int previousVisible(int current) const;
    // Moves the topmost selected annotation up or down the drawing order.
    bool zOrder(bool up, std::uint16_t steps);
    bool draw(const QzOvDisplayInfo& info);

private:
    QZOV_HANDLE handle_ = 0;
};

// A new annotation name of the manager's image: the image number with at
// least four digits and the lowest sequence number its names leave free.
std::string generateOvName(const CqzOvManager& manager);

// The rules a new name of an annotation passes: 0, or the error code that
// refuses it (8 none, 37 empty, 38 a leading blank or tab, 46 longer than 8
// characters, 45 a character below 31 or one of . \ / : !, 30 the reserved
// header name, 29 a name of the manager's list; names compare ignoring case).
int checkOvNewName(const CqzOvManager* manager, const char* name);

} // namespace qzov
