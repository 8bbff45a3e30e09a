// While one lives, whatever is written to fd 2 goes to /dev/null.
#pragma once

namespace audiere {

// ALSA and OpenAL Soft write their complaints straight to fd 2 while a device
// opens or closes (on a machine without a sound card, several lines). The
// console is the program's screen, so that chatter goes to /dev/null.
class QuietStderr {
  public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

  private:
    int saved_ = -1;
};

} // namespace audiere
