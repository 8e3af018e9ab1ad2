// integration/office/unohost/unobars.h — the suite's bars in a program of the
// office (Writer, Calc, Impress): toolbars through each frame's layout
// manager, entries of the menu bar, the context menu, button pictures through
// the image manager, and the clicks that come back as dispatches. Seen only by the bridge's own sources (UNO inside).
#pragma once

#include "integration/office/framework/hostmodel.h"

#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace unohost {

class UnoBars;
class UnoBar;
class UnoControls;

// The scheme of the suite's commands in the office.
inline constexpr const char* kCommandScheme = "vnd.qan.office:control?";

class UnoControl final : public office::Control {
public:
    UnoControl(UnoBar& bar, int type, int id);
    int type() override { return type_; }
    int id() override { return id_; }
    std::string caption() override { return caption_; }
    void setCaption(const std::string& caption) override;
    void setEnabled(bool enabled) override;
    void setVisible(bool visible) override;
    void setBeginGroup(bool begin) override;
    void setStyle(int style) override { style_ = style; }
    void setPicture(const std::string& imageFile) override;
    std::string parameter() override { return parameter_; }
    void setParameter(const std::string& parameter) override { parameter_ = parameter; }
    std::string tag() override { return tag_; }
    void setTag(const std::string& tag) override { tag_ = tag; }
    void reset() override;
    office::Controls& controls() override;
    void setClickHandler(ClickHandler handler) override;

    std::string commandUrl() const;
    bool visible() const { return visible_; }
    bool enabled() const { return enabled_; }
    bool beginGroup() const { return beginGroup_; }
    bool removed() const { return removed_; }
    const std::string& picture() const { return picture_; }
    UnoControls* children() const { return children_.get(); }
    // The click as the office delivers it; CancelDefault as the handler left it.
    bool click();

private:
    UnoBar& bar_;
    int type_, id_;
    std::string caption_, parameter_, tag_, picture_;
    bool enabled_ = true, visible_ = true, beginGroup_ = false, removed_ = false;
    int style_ = 0;
    ClickHandler handler_;
    std::unique_ptr<UnoControls> children_;
};

class UnoControls final : public office::Controls {
public:
    explicit UnoControls(UnoBar& bar) : bar_(bar) {}
    int count() override;
    office::Control* find(const std::string& caption) override;
    office::Control& add(int type, std::optional<int> before, bool temporary) override;
    std::vector<UnoControl*> live() const;

private:
    UnoBar& bar_;
    std::vector<std::unique_ptr<UnoControl>> list_;
};

class UnoBar final : public office::CommandBar {
public:
    enum Kind { kToolbar, kMenuBarPopup, kMenuBarAdditions, kContextMenu };
    UnoBar(UnoBars& bars, std::string name, Kind kind, int position);
    std::string name() override { return name_; }
    void setVisible(bool visible) override;
    int left() override;
    int top() override;
    void setLeft(int left) override;
    void setTop(int top) override;
    office::Controls& controls() override { return controls_; }
    void showPopup() override;

    Kind kind() const { return kind_; }
    // The place last asked for (the window's own may differ).
    int wantedLeft() const { return left_; }
    int wantedTop() const { return top_; }
    int position() const { return position_; }
    bool visible() const { return visible_; }
    UnoBars& bars() { return bars_; }
    std::string resourceUrl() const;
    void changed();
    UnoControls& items() { return controls_; }

private:
    UnoBars& bars_;
    std::string name_;
    Kind kind_;
    int position_;
    bool visible_ = false;
    int left_ = 0, top_ = 0;
    UnoControls controls_;
};

// Every Writer frame the bars are shown in; the application gives the frames.
class UnoBars final : public office::CommandBars {
public:
    using Frames = std::function<std::vector<css::uno::Reference<css::frame::XFrame>>()>;
    using RightClick = std::function<bool()>;   // true: the suite's popup replaces the menu
    // module: the office's module of the program's windows
    // ("com.sun.star.text.TextDocument"), whose configuration holds the
    // toolbars' items and the buttons' pictures; overBridge: the office is
    // reached over a remote bridge (see ArrivalKeeper).
    UnoBars(css::uno::Reference<css::uno::XComponentContext> context, std::string module, Frames frames,
            RightClick rightClick, int firstControlId = 1000, bool overBridge = false);
    ~UnoBars() override;

    office::CommandBar& add(const std::string& name, int position, bool menuBar, bool temporary) override;
    office::CommandBar& item(const std::string& name) override;
    office::CommandBar& activeMenuBar() override;
    std::vector<office::Control*> findControls(int type, int id) override;

    // A frame came (a document opened): the bars go onto it too.
    void frameAdded(const css::uno::Reference<css::frame::XFrame>& frame);
    // Takes the suite's elements off every frame.
    void removeAll();

    // For the bars and the office's calls.
    int nextId() { return nextId_++; }
    void realize(UnoBar& bar);
    // The suite's command URLs that reach the office's desktop (sent with no
    // window to take them) come to this host's controls too.
    void watchDesktop();
    UnoControl* controlOfUrl(const std::string& url);
    UnoControl& fileOpen() { return *fileOpen_; }
    UnoBar* pendingPopup() const { return pendingPopup_; }
    void setPendingPopup(UnoBar* bar) { pendingPopup_ = bar; }
    bool rightClick() { return rightClick_(); }
    const css::uno::Reference<css::uno::XComponentContext>& context() const { return context_; }
    void setPicture(UnoControl& control);
    // Where a floating toolbar stands in the first window that shows it.
    std::optional<std::pair<int, int>> placeOf(UnoBar& bar);

private:
    struct Impl;
    css::uno::Reference<css::uno::XComponentContext> context_;
    std::string module_;
    Frames frames_;
    RightClick rightClick_;
    std::vector<std::unique_ptr<UnoBar>> bars_;
    std::unique_ptr<UnoBar> menuAdditions_;
    std::unique_ptr<UnoBar> builtinBar_;
    std::unique_ptr<UnoControl> fileOpen_;
    UnoBar* pendingPopup_ = nullptr;
    int nextId_ = 1000;
    bool overBridge_ = false;
    std::unique_ptr<Impl> impl_;
};

} // namespace unohost
