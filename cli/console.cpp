#include "cli/console.h"

#include <unistd.h>

#include <cerrno>

namespace cli {

void Report(const std::string& message) {
  const std::string line = "pallarizer-cli: " + message + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to complain to
    done += static_cast<std::size_t>(n);
  }
}

platform::TMsgDlgBtn ConsoleHost::MessageDlg(const std::string& text, platform::TMsgDlgType type,
                                             platform::TMsgDlgButtons buttons) {
  if (!(quiet_ && type == platform::TMsgDlgType::mtWarning))
    Report(prefix_ + platform::DialogCaption(type) + ": " + text);
  return platform::DefaultButton(buttons);
}

std::string NoPixelsMessage(std::int32_t width, std::int32_t height) {
  return "the picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) +
         "); nothing written";
}

}  // namespace cli
