#pragma once
// The program's one item in the desktop's status area.
#include "platform/Image.h"
#include "platform/Menu.h"
#include "platform/Text.h"

#include <memory>
#include <optional>
#include <string>

namespace ondrala {

enum class ImagePosition { ImageLeading = 7 };

// The visible part of the status item. Each setter changes only what it names
// and takes effect at once; none can fail.
class StatusButton {
  public:
    virtual ~StatusButton() = default;
    virtual void setImagePosition(ImagePosition position) = 0;
    // nullopt clears the image.
    virtual void setImage(const std::optional<Image>& image) = 0;
    // nullopt: no tint.
    virtual void setContentTintColor(const std::optional<Color>& tint) = 0;
    // A plain title; it also replaces a styled one.
    virtual void setTitle(const std::string& title) = 0;
    virtual void setAttributedTitle(const StyledText& title) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
};

class StatusItem {
  public:
    virtual ~StatusItem() = default;
    // The item's button, or nullptr when the platform gives the item none.
    virtual StatusButton* button() = 0;
    // Shows this menu from now on in place of the previous one.
    virtual void setMenu(const Menu& menu) = 0;
};

class StatusBar {
  public:
    virtual ~StatusBar() = default;
    // A new item whose width follows its content. Never null: where no panel
    // hosts status items yet, the item waits for one.
    virtual std::unique_ptr<StatusItem> statusItemWithLength(double length) = 0;
};

inline constexpr double variableStatusItemLength = -1.0;

} // namespace ondrala
