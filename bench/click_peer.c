/* The least a player can do: plays a click from its start for each byte on
 * standard input, through OpenAL Soft's default device or a native PipeWire
 * stream, so that the latency bench can set the program beside it.
 * Usage: brzdekomat_click_peer openal|pipewire [rate]; prints "ready" once it
 * can play; 'q' or the end of input ends it. */
#include <errno.h>
#include <math.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

/* The program's PipeWire stream asks for this quantum. */
#define PEER_QUANTUM "256/48000"

static struct termios saved;
static int restoreTerminal;

static void restore(void) {
    if (restoreTerminal)
        tcsetattr(0, TCSANOW, &saved);
}

/* Ctrl-C (the terminal still sends signals) or a kill leaves the terminal
 * as it was found too. */
static void onSignal(int sig) {
    if (restoreTerminal)
        tcsetattr(0, TCSANOW, &saved);
    signal(sig, SIG_DFL);
    raise(sig);
}

/* Each key arrives alone and unseen, as the program reads them. */
static void rawInput(void) {
    if (!isatty(0) || tcgetattr(0, &saved) != 0)
        return;
    struct termios t = saved;
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &t) == 0) {
        restoreTerminal = 1;
        atexit(restore);
        signal(SIGINT, onSignal);
        signal(SIGTERM, onSignal);
        signal(SIGHUP, onSignal);
    }
}

/* The bench's click.wav: 1000 Hz, 40 ms, amplitude 0.5. */
static float *makeClick(int rate, size_t *frames) {
    size_t n = (size_t)(40.0 * rate / 1000);
    float *x = malloc(n * sizeof *x);
    if (!x)
        return NULL;
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.5f * (float)sin(2 * M_PI * 1000 * (double)i / rate);
    *frames = n;
    return x;
}

/* Blocks for the next key; 0 on 'q' or the end of input. */
static int nextKey(void) {
    char c;
    ssize_t n;
    do
        n = read(0, &c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 && c != 'q';
}

static void ready(void) {
    fputs("ready\n", stdout);
    fflush(stdout);
}

static int runOpenal(int rate) {
    size_t frames = 0;
    float *click = makeClick(rate, &frames);
    int16_t *pcm = click ? malloc(frames * sizeof *pcm) : NULL;
    if (!pcm) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    /* 16 bits as the wav file holds it, on the same scale. */
    for (size_t i = 0; i < frames; ++i) {
        float s = click[i] * 32768.0f;
        pcm[i] = (int16_t)lrintf(s > 32767.0f ? 32767.0f : s < -32768.0f ? -32768.0f : s);
    }
    free(click);
    ALCdevice *device = alcOpenDevice(NULL);
    ALCcontext *context = device ? alcCreateContext(device, NULL) : NULL;
    if (!context || !alcMakeContextCurrent(context)) {
        fprintf(stderr, "no OpenAL device\n");
        if (context)
            alcDestroyContext(context);
        if (device)
            alcCloseDevice(device);
        free(pcm);
        return 1;
    }
    ALuint buffer, source;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm, (ALsizei)(frames * sizeof *pcm), rate);
    free(pcm);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    if (alGetError() != AL_NO_ERROR) {
        fprintf(stderr, "OpenAL refused the click\n");
        return 1;
    }
    ready();
    while (nextKey()) {
        alSourceRewind(source);
        alSourcePlay(source);
    }
    alSourceStop(source);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(NULL);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return 0;
}

struct Peer {
    struct pw_thread_loop *loop;
    struct pw_stream *stream;
    struct spa_hook listener;
    enum pw_stream_state state; /* under the loop's lock */
    float *click;
    size_t frames, at; /* at: only on the stream's thread */
    atomic_int restart;
    int raised;
    atomic_int realtime; /* whether the stream's thread got its priority */
};

/* The stream's thread is no real-time thread unless asked (client.conf loads
 * no rt module); the program raises its own, so the peer does as well. */
static int raisePriority(void) {
    struct sched_param p = {.sched_priority = 83};
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

static void onProcess(void *data) {
    struct Peer *peer = data;
    if (!peer->raised) {
        atomic_store(&peer->realtime, raisePriority());
        peer->raised = 1;
    }
    struct pw_buffer *b = pw_stream_dequeue_buffer(peer->stream);
    if (!b)
        return;
    struct spa_data *d = &b->buffer->datas[0];
    const uint32_t stride = 2 * sizeof(float);
    uint32_t frames = d->data ? d->maxsize / stride : 0;
    if (b->requested > 0 && b->requested < frames)
        frames = (uint32_t)b->requested;
    if (atomic_exchange(&peer->restart, 0))
        peer->at = 0;
    float *out = d->data;
    for (uint32_t i = 0; i < frames; ++i) {
        float v = peer->at < peer->frames ? peer->click[peer->at++] : 0.0f;
        out[2 * i] = out[2 * i + 1] = v;
    }
    d->chunk->offset = 0;
    d->chunk->stride = (int32_t)stride;
    d->chunk->size = frames * stride;
    pw_stream_queue_buffer(peer->stream, b);
}

static void onStateChanged(void *data, enum pw_stream_state old, enum pw_stream_state state,
                           const char *error) {
    (void)old;
    struct Peer *peer = data;
    peer->state = state;
    if (state == PW_STREAM_STATE_ERROR)
        fprintf(stderr, "PipeWire: %s\n", error ? error : "stream error");
    pw_thread_loop_signal(peer->loop, false);
}

static const struct pw_stream_events streamEvents = {
    PW_VERSION_STREAM_EVENTS,
    .state_changed = onStateChanged,
    .process = onProcess,
};

static int runPipewire(int rate) {
    struct Peer peer = {0};
    peer.click = makeClick(rate, &peer.frames);
    if (!peer.click) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    peer.at = peer.frames; /* silence until the first key */
    pw_init(NULL, NULL);
    peer.loop = pw_thread_loop_new("click-peer", NULL);
    if (!peer.loop || pw_thread_loop_start(peer.loop) != 0) {
        fprintf(stderr, "PipeWire: no thread loop\n");
        return 1;
    }
    pw_thread_loop_lock(peer.loop);
    char rateText[16];
    snprintf(rateText, sizeof rateText, "%d", rate);
    struct pw_properties *props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Game",
        PW_KEY_APP_NAME, "click peer", PW_KEY_NODE_LATENCY, PEER_QUANTUM, NULL);
    peer.stream = pw_stream_new_simple(pw_thread_loop_get_loop(peer.loop), "click peer", props,
                                       &streamEvents, &peer);
    uint8_t pod[1024];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    struct spa_audio_info_raw info = {.format = SPA_AUDIO_FORMAT_F32,
                                      .rate = (uint32_t)rate,
                                      .channels = 2,
                                      .position = {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}};
    const struct spa_pod *params[1] = {
        spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    /* The click is written on the stream's own thread: no hop through the
     * loop, which would add a quantum. */
    int res = peer.stream
                  ? pw_stream_connect(peer.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                          PW_STREAM_FLAG_RT_PROCESS,
                                      params, 1)
                  : -errno;
    if (res < 0) {
        pw_thread_loop_unlock(peer.loop);
        fprintf(stderr, "PipeWire: no stream (%s)\n", strerror(-res));
        return 1;
    }
    time_t giveUp = time(NULL) + 10;
    while (peer.state != PW_STREAM_STATE_STREAMING && peer.state != PW_STREAM_STATE_ERROR &&
           time(NULL) < giveUp)
        pw_thread_loop_timed_wait(peer.loop, 1);
    int streaming = peer.state == PW_STREAM_STATE_STREAMING;
    pw_thread_loop_unlock(peer.loop);
    if (streaming) {
        ready();
        while (nextKey())
            atomic_store(&peer.restart, 1);
    } else
        fprintf(stderr, "PipeWire: the stream never ran\n");
    /* Then the bench compares it with a program whose thread may be. */
    if (streaming && !atomic_load(&peer.realtime))
        fprintf(stderr, "the stream's thread ran without real-time priority\n");
    pw_thread_loop_lock(peer.loop);
    pw_stream_destroy(peer.stream);
    pw_thread_loop_unlock(peer.loop);
    pw_thread_loop_stop(peer.loop);
    pw_thread_loop_destroy(peer.loop);
    free(peer.click);
    pw_deinit();
    return streaming ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc < 2 || (strcmp(argv[1], "openal") != 0 && strcmp(argv[1], "pipewire") != 0)) {
        fprintf(stderr, "usage: %s openal|pipewire [rate]\n", argv[0]);
        return 2;
    }
    int rate = argc > 2 ? atoi(argv[2]) : 48000;
    if (rate < 8000 || rate > 192000) {
        fprintf(stderr, "rate out of range: %s\n", argv[2]);
        return 2;
    }
    rawInput();
    return strcmp(argv[1], "openal") == 0 ? runOpenal(rate) : runPipewire(rate);
}
