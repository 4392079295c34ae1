// The window's message boxes: their kinds, their buttons with the captions, which button
// Enter and Escape press, and the texts of the boxes the window itself shows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ui {

enum class TMsgDlgType { mtWarning, mtError, mtConfirmation };

// In the order the buttons stand in a box.
enum class TMsgDlgBtn : std::uint8_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

class TMsgDlgButtons {
 public:
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (TMsgDlgBtn b : buttons)
      bits_ = static_cast<std::uint8_t>(bits_ | static_cast<std::uint8_t>(b));
  }
  constexpr bool Contains(TMsgDlgBtn b) const {
    return (bits_ & static_cast<std::uint8_t>(b)) != 0;
  }
  friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

 private:
  std::uint8_t bits_ = 0;
};

// All four buttons, in box order.
constexpr TMsgDlgBtn kButtonOrder[] = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK,
                                       TMsgDlgBtn::mbCancel};

// The boxes' captions and buttons.
inline constexpr char kWarningCaption[] = "Warning";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kConfirmCaption[] = "Confirm";
inline constexpr char kYesButton[] = "&Yes";
inline constexpr char kNoButton[] = "&No";
inline constexpr char kOkButton[] = "OK";
inline constexpr char kCancelButton[] = "Cancel";

// "Warning", "Error", "Confirm".
std::string DialogCaption(TMsgDlgType type);
// "&Yes", "&No", "OK", "Cancel".
std::string ButtonCaption(TMsgDlgBtn button);
// The button Enter presses: OK when present, else Yes (else the first present).
TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons);
// The button Escape and the close button stand for: Cancel, else No, else OK (else the
// first present).
TMsgDlgBtn EscapeButton(TMsgDlgButtons buttons);

// Save RAW's question between the two layouts: "&Yes" saves RLE, "&No" packed, Cancel
// nothing.
inline constexpr char kLayoutQuestion[] =
    "Do you want the file RLE compressed? (select \"No\" for packed pixel format)";
// Save RAW of a picture without pixels: there is nothing a file could hold.
inline constexpr char kNoPictureText[] = "There is no picture to save.";

}  // namespace ui
