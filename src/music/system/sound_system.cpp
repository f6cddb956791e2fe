#include "music/system/sound_system.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "music/system/retire.h"
#include "util/denormals.h"

namespace music::system {

// What every output shares: the source mixer and the latency. A device backend adds the SDL device and
// a watcher thread that reopens the default device when it goes away or changes.
struct Backend {
  SourceMixer mixer;
  std::atomic<std::uint32_t> latency_frames{0};  // 0: unknown; rewritten when the device is reopened
  std::atomic<std::uint32_t> latency_rate{kSampleRate};
  bool offline = false;
  std::atomic<std::uint64_t> frames_pulled{0};

  // Offline with a latency: the mix is pulled a whole buffer at a time, as a device does, so the mixer runs
  // ahead of what the caller has taken by up to one buffer. `ahead` holds what was mixed and not yet taken.
  std::vector<float> ahead;
  std::size_t ahead_taken = 0;  // samples of `ahead` already handed out

  // Device only.
  SDL_AudioDeviceID device = 0;
  std::string device_name;  // the default device's name when opened ("" when SDL cannot tell)
  // An SDL thread, not a std::thread: SDL keeps per-thread data (its error text) for every thread that calls
  // it, and frees it only for the threads it started itself.
  SDL_Thread* watcher = nullptr;
  std::mutex watcher_mutex;  // guards only the watcher's sleep, never the audio thread
  std::condition_variable watcher_wake;
  bool watcher_stop = false;

  ~Backend();
};

namespace {

void audio_callback(void* userdata, Uint8* stream, int len) {
  util::ScopedFlushDenormals flush;
  auto* backend = static_cast<Backend*>(userdata);
  std::span<float> out(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / sizeof(float));
  backend->mixer.mix(out);
  backend->frames_pulled.fetch_add(out.size() / 2, std::memory_order_relaxed);
}

std::string default_device_name() {
#if SDL_VERSION_ATLEAST(2, 24, 0)
  char* name = nullptr;
  SDL_AudioSpec spec;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
    std::string result(name);
    SDL_free(name);
    return result;
  }
#endif
  return {};
}

// Opens the default device for 44,100 Hz stereo float; SDL converts to the device's own format.
util::Result<SDL_AudioDeviceID, SoundSystemError> open_device(Backend& backend) {
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kDeviceBufferFrames;
  want.callback = audio_callback;
  want.userdata = &backend;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) return util::fail(SoundSystemError{SDL_GetError()});
  backend.latency_frames = have.samples;
  backend.latency_rate = have.freq > 0 ? static_cast<std::uint32_t>(have.freq) : kSampleRate;
  SDL_PauseAudioDevice(id, 0);
  return id;
}

// Every half second: when the device has stopped (unplugged) or the default device changed, close it and
// open the default device again. The source mixer, and so everything playing, carries on. While no device
// can be opened, this thread pulls the mix at the pace of real time into nothing, so that the music's
// position, and the game's beat with it, keeps moving until a device is back.
void watch_device(Backend* backend) {
  using namespace std::chrono_literals;
  using clock = std::chrono::steady_clock;
  std::vector<float> scratch(2 * 1024);
  clock::time_point last_check = clock::now();
  double owed_frames = 0;        // frames of silent pulling not yet done
  clock::time_point last_try{};  // of reopening the device
  std::unique_lock lock(backend->watcher_mutex);
  for (;;) {
    const auto wait = backend->device == 0 ? 10ms : 500ms;
    if (backend->watcher_wake.wait_for(lock, wait, [&] { return backend->watcher_stop; })) return;
    const clock::time_point now = clock::now();
    if (backend->device == 0) {
      owed_frames += std::chrono::duration<double>(now - last_check).count() * kSampleRate;
      last_check = now;
      while (owed_frames >= 1024) {
        util::ScopedFlushDenormals flush;
        backend->mixer.mix(scratch);
        backend->frames_pulled.fetch_add(1024, std::memory_order_relaxed);
        owed_frames -= 1024;
      }
      if (now - last_try < 500ms) continue;
      last_try = now;
      if (auto id = open_device(*backend)) {
        backend->device = *id;
        backend->device_name = default_device_name();
        owed_frames = 0;
      }
      continue;
    }
    last_check = now;
    bool lost = SDL_GetAudioDeviceStatus(backend->device) == SDL_AUDIO_STOPPED;
    std::string name = default_device_name();
    bool moved = !name.empty() && !backend->device_name.empty() && name != backend->device_name;
    if (!lost && !moved) continue;
    SDL_CloseAudioDevice(backend->device);  // waits for the callback to finish
    backend->device = 0;
    if (auto id = open_device(*backend)) {
      backend->device = *id;
      backend->device_name = name;
    }
  }
}

}  // namespace

Backend::~Backend() {
  if (watcher != nullptr) {
    {
      std::lock_guard lock(watcher_mutex);
      watcher_stop = true;
    }
    watcher_wake.notify_all();
    SDL_WaitThread(watcher, nullptr);
  }
  if (!offline) {
    if (device != 0) SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

SoundSystem SoundSystem::open() {
  auto result = try_open();
  if (!result) return silent();
  return std::move(*result);
}

util::Result<SoundSystem, SoundSystemError> SoundSystem::try_open() {
  collect_retired();  // also makes sure the retire ring exists before any audio thread uses it
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return util::fail(SoundSystemError{SDL_GetError()});
  auto backend = std::make_shared<Backend>();
  auto id = open_device(*backend);
  if (!id) {
    backend->offline = true;  // nothing opened; only the subsystem to release
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return util::fail(id.error());
  }
  backend->device = *id;
  backend->device_name = default_device_name();
  backend->watcher = SDL_CreateThread(
      [](void* b) {
        watch_device(static_cast<Backend*>(b));
        return 0;
      },
      "lumarel-audio", backend.get());
  return SoundSystem(std::move(backend));
}

SoundSystem SoundSystem::offline(std::uint32_t latency_frames) {
  collect_retired();
  auto backend = std::make_shared<Backend>();
  backend->offline = true;
  backend->latency_frames = latency_frames;
  return SoundSystem(std::move(backend));
}

SoundSystem SoundSystem::silent() {
  return SoundSystem(nullptr);
}

SoundSystem::SoundSystem(SoundSystem&&) noexcept = default;
SoundSystem& SoundSystem::operator=(SoundSystem&&) noexcept = default;
SoundSystem::~SoundSystem() = default;

bool SoundSystem::has_output() const {
  return backend_ != nullptr;
}

double SoundSystem::output_latency() const {
  if (!backend_) return 0.0;
  std::uint32_t frames = backend_->latency_frames.load(), rate = backend_->latency_rate.load();
  if (frames == 0 || rate == 0) return 0.0;
  return static_cast<double>(frames) / rate;
}

std::optional<OfflineOutput> SoundSystem::offline_output() const {
  if (!backend_ || !backend_->offline) return std::nullopt;
  return OfflineOutput(backend_);
}

void SoundSystem::play(std::unique_ptr<Source> source, float amplitude) {
  collect_retired_in_background();
  if (!backend_ || !source) return;
  backend_->mixer.play(std::move(source), amplitude);
}

std::optional<Sink> SoundSystem::create_sink(std::unique_ptr<Source> source) {
  collect_retired_in_background();
  if (!backend_) return std::nullopt;
  return backend_->mixer.add_sink(std::move(source));
}

void OfflineOutput::pull(std::span<float> out) {
  util::ScopedFlushDenormals flush;
  Backend& b = *backend_;
  const std::size_t buffer_samples = std::size_t{b.latency_frames.load()} * 2;
  if (buffer_samples == 0) {
    b.mixer.mix(out);
  } else {
    for (std::size_t done = 0; done < out.size();) {
      if (b.ahead_taken == b.ahead.size()) {
        b.ahead.resize(buffer_samples);
        b.mixer.mix(std::span<float>(b.ahead));
        b.ahead_taken = 0;
      }
      std::size_t n = std::min(out.size() - done, b.ahead.size() - b.ahead_taken);
      std::copy_n(b.ahead.begin() + static_cast<std::ptrdiff_t>(b.ahead_taken), n,
                  out.begin() + static_cast<std::ptrdiff_t>(done));
      b.ahead_taken += n;
      done += n;
    }
  }
  b.frames_pulled.fetch_add(out.size() / 2, std::memory_order_relaxed);
}

std::vector<float> OfflineOutput::pull(std::size_t frames) {
  std::vector<float> out(frames * 2);
  pull(std::span<float>(out));
  return out;
}

std::uint64_t OfflineOutput::frames_pulled() const {
  return backend_->frames_pulled.load(std::memory_order_relaxed);
}

}  // namespace music::system
