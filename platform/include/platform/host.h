// What the library's file wrappers ask of the program around it: message boxes and the processing
// of waiting window messages. The window, the command-line tool and the tests each implement THost
// in their own way.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "core/pixels.h"

namespace platform {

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

// "Warning", "Error", "Confirm".
std::string DialogCaption(TMsgDlgType type);
// "&Yes", "&No", "OK", "Cancel".
std::string ButtonCaption(TMsgDlgBtn button);
// The button Enter presses: OK when present, else Yes (else the first present).
TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons);
// The button Escape and the close button stand for: Cancel, else No, else OK (else the
// first present).
TMsgDlgBtn EscapeButton(TMsgDlgButtons buttons);

// The text the default error display shows for an error message: the message, with "."
// appended when its last character sorts after ".".
std::string ErrorDisplayText(const std::string& message);

class THost {
 public:
  virtual ~THost() = default;
  // Shows a modal message box and returns the button that closed it.
  virtual TMsgDlgBtn MessageDlg(const std::string& text, TMsgDlgType type,
                                TMsgDlgButtons buttons) = 0;
  // Handles the window messages that are waiting, then returns at once. May raise
  // Abort when the program is closing, to end the running command.
  virtual void ProcessMessages() = 0;
  // Stands for `calls` calls of ProcessMessages in a row. The library's long loops make one
  // such call per block of pixels or run bytes instead of one call after each, so that a
  // host with nothing to do, or one that looks at the clock, costs nothing per pixel.
  virtual void ProcessMessagesFor(std::int64_t calls) {
    for (; calls > 0; --calls) ProcessMessages();
  }
};

// How many pixels or run bytes the library handles before it lets the host process
// messages for them: small enough to keep a window responsive.
constexpr std::int64_t kMessageBatch = pz::kProgressBatch;

// The library's progress callback, calling host.ProcessMessagesFor. What the host raises
// (Abort when the program is closing) cancels the job and is raised again by Rethrow()
// once the library has returned.
class THostProgress {
 public:
  explicit THostProgress(THost& host) : host_(host) {}
  pz::TProgress Callback() { return {&THostProgress::Step, this}; }
  // Raises what the host raised, if anything.
  void Rethrow() const;

 private:
  static bool Step(void* self, std::int64_t units);
  THost& host_;
  std::exception_ptr error_;
};

// A host with nobody in front of it (benchmarks, fuzzing): every box is answered with
// its default button and there are no window messages.
class TUnattendedHost : public THost {
 public:
  TMsgDlgBtn MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons buttons) override {
    return DefaultButton(buttons);
  }
  void ProcessMessages() override {}
  void ProcessMessagesFor(std::int64_t) override {}
};

}  // namespace platform
