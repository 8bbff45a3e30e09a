// MIDI through the ALSA sequencer, where no PipeWire server answers: a
// client and a port named after the program, subscribed to every source
// there is and, through the announce port, to every one that comes. What
// to subscribe to and what an event says is decided in seq_input; here is
// only the sequencer itself and the thread that reads it.
#include <cerrno>
#include <csignal>
#include <cstdarg>
// alsa-lib 1.2.8 declares snd_lib_error_set_local after its extern "C"
// block: included here first, with C linkage, the header is not read again.
extern "C" {
#include <alsa/error.h>
}
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "midi/midi_backend.h"
#include "midi/seq_input.h"
#include "sys/clock.h"
#include "sys/signals.h"

namespace platform {
namespace {

// alsa-lib writes its complaints to standard error, the program's screen (a
// machine with no /dev/snd/seq gets one on every open). This thread's own
// handler drops them.
void dropAlsaError(const char *, int, const char *, int, const char *, va_list) {}

class QuietAlsa {
  public:
    QuietAlsa() : saved_(snd_lib_error_set_local(dropAlsaError)) {}
    ~QuietAlsa() { snd_lib_error_set_local(saved_); }
    QuietAlsa(const QuietAlsa &) = delete;
    QuietAlsa &operator=(const QuietAlsa &) = delete;

  private:
    snd_local_error_handler_t saved_;
};

class AlsaSequencer : public Sequencer {
  public:
    AlsaSequencer(snd_seq_t *seq, int ownPort) : seq_(seq), ownPort_(ownPort) {}

    std::optional<SeqPort> port(int client, int port) override {
        snd_seq_port_info_t *info;
        snd_seq_port_info_alloca(&info);
        if (snd_seq_get_any_port_info(seq_, client, port, info) < 0)
            return std::nullopt;
        return portOf(clientName(client), info);
    }
    bool subscribe(int client, int port) override {
        return snd_seq_connect_from(seq_, ownPort_, client, port) >= 0;
    }
    void unsubscribe(int client, int port) override {
        snd_seq_disconnect_from(seq_, ownPort_, client, port);
    }

    std::vector<SeqPort> ports() {
        std::vector<SeqPort> all;
        snd_seq_client_info_t *client;
        snd_seq_port_info_t *info;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&info);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq_, client) >= 0) {
            const std::string name = snd_seq_client_info_get_name(client);
            snd_seq_port_info_set_client(info, snd_seq_client_info_get_client(client));
            snd_seq_port_info_set_port(info, -1);
            while (snd_seq_query_next_port(seq_, info) >= 0)
                all.push_back(portOf(name, info));
        }
        return all;
    }

  private:
    std::string clientName(int client) {
        snd_seq_client_info_t *info;
        snd_seq_client_info_alloca(&info);
        if (snd_seq_get_any_client_info(seq_, client, info) < 0)
            return "";
        return snd_seq_client_info_get_name(info);
    }
    static SeqPort portOf(const std::string &clientName, const snd_seq_port_info_t *info) {
        SeqPort p;
        p.client = snd_seq_port_info_get_client(info);
        p.port = snd_seq_port_info_get_port(info);
        p.clientName = clientName;
        p.portName = snd_seq_port_info_get_name(info);
        p.capability = snd_seq_port_info_get_capability(info);
        p.type = snd_seq_port_info_get_type(info);
        return p;
    }

    snd_seq_t *seq_;
    int ownPort_;
};

class AlsaInput : public MidiConnection {
  public:
    AlsaInput(snd_seq_t *seq, int ownPort, const MidiSink &sink)
        : seq_(seq), sequencer_(seq, ownPort), input_(sequencer_, snd_seq_client_id(seq), sink) {
        if (::pipe2(stop_, O_CLOEXEC) != 0)
            stop_[0] = stop_[1] = -1;
        input_.start(sequencer_.ports(), nowMs());
        // Signals belong to the program's own thread.
        platform::AsyncSignalsBlocked blocked;
        thread_ = std::thread([this] { run(); });
    }
    ~AlsaInput() override {
        if (stop_[1] >= 0)
            (void)!::write(stop_[1], "x", 1);
        thread_.join();
        for (int fd : stop_)
            if (fd >= 0)
                ::close(fd);
        snd_seq_close(seq_);
    }
    AlsaInput(const AlsaInput &) = delete;
    AlsaInput &operator=(const AlsaInput &) = delete;

  private:
    void run() {
        QuietAlsa quiet;
        const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<std::size_t>(n) + 1);
        snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(n), POLLIN);
        fds[n] = {stop_[0], POLLIN, 0};
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[n].revents)
                return;
            for (;;) {
                snd_seq_event_t *ev = nullptr;
                const int r = snd_seq_event_input(seq_, &ev);
                if (r == -ENOSPC)
                    continue; // the kernel's queue overran: what was lost is lost
                if (r < 0)
                    break; // -EAGAIN: read them all
                if (ev)
                    input_.event(*ev, nowMs());
            }
        }
    }

    snd_seq_t *seq_;
    AlsaSequencer sequencer_;
    SeqInput input_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

std::unique_ptr<MidiConnection> openAlsa(const MidiSink &sink) {
    // Without the sequencer's device alsa-lib is not asked at all: reading
    // its configuration runs its plugins' hooks (PulseAudio's writes into
    // the home directory), for nothing.
    if (::access("/dev/snd/seq", R_OK) != 0)
        return nullptr;
    QuietAlsa quiet;
    snd_seq_t *seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    snd_seq_set_client_name(seq, "brzdekomat");
    const int port = snd_seq_create_simple_port(
        seq, "brzdekomat", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        snd_seq_close(seq);
        return nullptr;
    }
    // Without the announce port, keyboards plugged in later go unseen; the
    // ones there now still play.
    snd_seq_connect_from(seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    return std::make_unique<AlsaInput>(seq, port, sink);
}

} // namespace

const MidiBackend kAlsaMidi = {"alsa", openAlsa};

} // namespace platform
