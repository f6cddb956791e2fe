// render_layers_threaded: the layers render on the shared render workers; results are taken in layer order.
#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <utility>

#include "music/render/budget.h"
#include "music/render/render.h"
#include "music/render/render_pool.h"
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
  };
  std::vector<Job> jobs(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const track::Layer* layer = layers[i];
    if (!layer) continue;
    if (honour_mute_solo && (layer->mute || (any_solo && !layer->solo))) continue;
    jobs[i].layer = layer;
  }

  // A song past its budget is refused before any of it is rendered.
  std::vector<const track::Layer*> rendered;
  for (const Job& job : jobs)
    if (job.layer) rendered.push_back(job.layer);
  if (auto ok = check_song_budget(rendered, tempo, bank, base, params); !ok) return util::fail(ok.error());

  // The costliest layers start first: the workers take jobs in order, and a long layer started last
  // would leave the others idle while it finishes.
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].layer) order.emplace_back(layer_render_cost(*jobs[i].layer, tempo, bank), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  // The layers render on the shared workers; a render that stops abnormally fails the whole call once
  // the others have finished.
  std::vector<std::function<void()>> tasks;
  for (const auto& [cost, i] : order) {
    Job& job = jobs[i];
    tasks.emplace_back([&job, &tempo, &bank, &base, &params] {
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
  }
  RenderPool::shared().run_all(tasks);

  std::vector<std::optional<LayerBuffer>> buffers(layers.size());
  std::optional<PlayerError> first_error;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Job& job = jobs[i];
    if (!job.layer || first_error) continue;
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
  return buffers;
}

}  // namespace music::render
