// One frame of the desktop window: a full phone screen with a navigation bar over a table of rows drawn at
// 2 pixels per point (640 x 1136) straight into an SDL window surface, on SDL's offscreen driver, as the
// desktop window draws its frames. The figure to read is ms per frame beside frame_budget_ms, the 16.7 ms
// of a 60 Hz screen.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform;

class Rows : public TableViewController {
public:
    int numberOfRows(TableView&, int) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, "row");
        cell->textLabel()->setText("Document " + std::to_string(path.row + 1));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
};

void BM_RenderAndCopyPhoneTableScreen(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    constexpr double pixelsPerPoint = 2;
    DeviceProfile profile = DeviceProfile::current();
    profile.screenSize = std::pair{ 320.0, 568.0 };
    DeviceProfile::setCurrent(profile);
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto rows = std::make_shared<Rows>();
    rows->setTitle("Documents");
    auto navigation = std::make_shared<NavigationController>(rows);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    SDL_Window* desktop = SDL_CreateWindow("Folivan", 0, 0, 640, 1136, 0);
    SDL_Surface* surface = desktop ? SDL_GetWindowSurface(desktop) : nullptr;
    if (!surface) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    if (surface->format->format != SDL_PIXELFORMAT_RGB888 &&
        surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        state.SkipWithError("the window surface's pixels are not the renderer's own");
        return;
    }
    for (auto _ : state) {
        ViewRenderer::renderInto(*window, pixelsPerPoint, static_cast<std::uint8_t*>(surface->pixels),
                                 surface->w, surface->h, surface->pitch);
        SDL_UpdateWindowSurface(desktop);
    }
    state.counters["frame_budget_ms"] = 1000.0 / 60;
    SDL_DestroyWindow(desktop);
    SDL_Quit();
}
BENCHMARK(BM_RenderAndCopyPhoneTableScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
