// render_layers_threaded: one operating-system thread per layer, joined in layer order.
#include <exception>
#include <new>
#include <thread>

#include "music/render/render.h"
#include "util/denormals.h"

namespace music::render {

util::Result<std::vector<std::optional<LayerBuffer>>, PlayerError> render_layers_threaded(
    std::span<const track::Layer* const> layers, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base, bool honour_mute_solo, const track::Tempo& tempo,
    const Params& params) {
  bool any_solo = false;
  for (const track::Layer* layer : layers) any_solo = any_solo || (layer && layer->solo);

  struct Job {
    const track::Layer* layer = nullptr;
    std::optional<util::Result<LayerBuffer, PlayerError>> result;
    std::thread thread;
  };
  std::vector<Job> jobs(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const track::Layer* layer = layers[i];
    if (!layer) continue;
    if (honour_mute_solo && (layer->mute || (any_solo && !layer->solo))) continue;
    jobs[i].layer = layer;
  }

  // Every thread is started before any is joined. A thread that fails to start, or whose render
  // stops abnormally, fails the whole call once the others have finished.
  std::optional<PlayerError> start_failure;
  for (Job& job : jobs) {
    if (!job.layer) continue;
    try {
      job.thread = std::thread([&job, &tempo, &bank, &base, &params] {
        util::ScopedFlushDenormals flush;
        try {
          job.result.emplace(render_layer_buffer(*job.layer, tempo, bank, base, params));
        } catch (const std::bad_alloc&) {
          job.result.emplace(
              util::fail(PlayerError::out_of_memory("the layer's buffers do not fit in memory")));
        } catch (const std::exception& e) {
          job.result.emplace(util::fail(PlayerError::read(std::string("layer render stopped: ") + e.what())));
        } catch (...) {
          job.result.emplace(util::fail(PlayerError::read("layer render stopped")));
        }
      });
    } catch (const std::exception& e) {
      if (!start_failure)
        start_failure = PlayerError::read(std::string("could not start render thread: ") + e.what());
    }
  }

  std::vector<std::optional<LayerBuffer>> buffers(layers.size());
  std::optional<PlayerError> first_error;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Job& job = jobs[i];
    if (!job.thread.joinable()) continue;
    job.thread.join();
    if (first_error) continue;
    if (!job.result) {
      first_error = PlayerError::read("layer render stopped");
    } else if (!*job.result) {
      first_error = job.result->error();
      // A limit or a lack of memory is about the size of this layer: say which one.
      if (first_error->kind == PlayerError::Kind::TooLong ||
          first_error->kind == PlayerError::Kind::OutOfMemory)
        first_error = std::move(*first_error).in("layer '" + job.layer->name + "'");
    } else {
      buffers[i] = std::move(**job.result);
    }
  }
  if (first_error) return util::fail(std::move(*first_error));
  if (start_failure) return util::fail(std::move(*start_failure));
  return buffers;
}

}  // namespace music::render
