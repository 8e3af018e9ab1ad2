// integration/groupware/kestox/kestoctrl.h — the groupware form control: one
// push button that attaches library documents to the open document or saves
// it into a library, its persisted properties, and its two property pages.
#pragma once

#include "integration/groupware/kestox/properties.h"

#include "platform/window.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestox {

class KestoControl {
public:
    const ControlProperties& properties() const { return p_; }
    bool changed() const { return changed_; }
    void clearChanged() { changed_ = false; }

    void setCaption(std::string caption);
    void setEnabled(bool on);
    void setFont(std::optional<ControlFontSpec> font);   // none: the button's default
    void setItemApplied(std::string item);
    void setType(int32_t type);   // no range check: other types do nothing on a click
    void setWidth(uint32_t width);    // 0: the default
    void setHeight(uint32_t height);  // 0: the default
    bool load(std::string_view persisted);

    // The button inside the host window at the rectangle (pixels), with the
    // caption, enabled state and font of now; later changes are kept only.
    bool create(plat::Window& host, const plat::ControlRect& place);
    // The control's new size: the button at least as large as its caption,
    // measured once.
    void resize(int width, int height);
    // The button's click: the integration object asked to attach or save.
    void click();
    plat::Control* button() const;

private:
    ControlProperties p_;
    bool changed_ = false;
    plat::Window* host_ = nullptr;
    int captionWidth_ = 0, captionHeight_ = 0;
};

// ---- Property pages
inline constexpr UINT kGeneralPage = 14140, kDisplayPage = 14150;
enum PageControl : int {
    kItemLabel = 14141, kItemEdit = 14142, kTypeLabel = 14151, kTypeList = 14152, kCaptionLabel = 14153,
    kCaptionEdit = 14154, kWidthLabel = 14156, kWidthEdit = 14157, kHeightLabel = 14159, kHeightEdit = 14160,
    kDisabledCheck = 14162, kPageApply = 14163, kPageClose = 14164,
};

class PropertyPage : public plat::Dialog {
public:
    PropertyPage(const plat::DialogTemplate& tpl, std::vector<KestoControl*> controls);
    bool isDirty() const { return dirty_; }
    virtual void apply() = 0;
    // Apply as the page's frame asks it: the page is unchanged again.
    void applyNow()
    {
        apply();
        dirty_ = false;
    }

protected:
    void onEvent(const plat::ControlEvent& e) override;
    void onCommand(UINT id) override;
    std::vector<KestoControl*> controls_;
    bool dirty_ = false;
};

class GeneralPage : public PropertyPage {
public:
    explicit GeneralPage(std::vector<KestoControl*> controls);
    void apply() override;

protected:
    bool onInitDialog() override;
};

class DisplayPage : public PropertyPage {
public:
    explicit DisplayPage(std::vector<KestoControl*> controls);
    void apply() override;

protected:
    bool onInitDialog() override;
};

}  // namespace kestox
