// Output that is no regular file: a FIFO, a character device, standard output.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace render {

// Whether the output is written as a stream: "-" (standard output), or a name
// that, through any links, names a FIFO or a character device.
bool JestStrumieniem(const std::string &wyjscie);

// A pipe handed to libsndfile in front of the output, its bytes copied to the
// output by a thread of its own: libsndfile sees a pipe, so it writes in
// order and never seeks back, whatever the output is (a device would take a
// seek and then get a header written twice).
class Przekaznik {
  public:
    Przekaznik() = default;
    Przekaznik(const Przekaznik &) = delete;
    Przekaznik &operator=(const Przekaznik &) = delete;
    ~Przekaznik() { zakoncz(); }

    // Starts copying to cel: 0, or the errno.
    int otworz(int cel);
    // Where libsndfile writes.
    int wejscie() const { return wejscie_; }
    // The errno of a failed copy, 0 while all went out.
    int blad() const { return blad_.load(); }
    // Closes the pipe and waits until all of it is out: 0, or the errno.
    int zakoncz();

  private:
    void kopiuj();
    int wejscie_ = -1, wyjscie_ = -1, cel_ = -1;
    std::atomic<int> blad_{0};
    std::thread watek_;
};

} // namespace render
