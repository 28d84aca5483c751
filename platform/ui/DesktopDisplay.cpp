#include "platform/ui/DesktopDisplay.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/DesktopConnection.h"
#include "platform/ui/DesktopInput.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/ViewReport.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// Where the desktop's connection cannot be watched, input is looked for this often: a click still feels
// immediate.
constexpr double inputPollSeconds = 0.01;
constexpr double frameSeconds = 1.0 / 60;

struct Shown {
    std::weak_ptr<Window> window;
    const Window* identity;
    SDL_Window* desktop;
    double pixelsPerPoint;
    Size points;
    bool drawn{ false };
    std::uint64_t drawnChange{ 0 };
    // The window's screens as the last frame showed them.
    std::uint64_t drawnScreens{ 0 };
    int frames{ 0 };
    // The animations under way at the last frame, for a watching test's report.
    int drawnAnimating{ 0 };
    // The program's own hiding of the window, as last handed to SDL.
    bool hiddenByProgram{ false };
    // The desktop's: unmapped or minimised by the person or their window manager.
    bool hiddenOnDesktop{ false };
    bool minimized{ false };
    bool away() const { return hiddenOnDesktop || minimized; }
};

struct Display {
    bool started{ false };
    // The next frame, while one is wanted; nothing wakes the main loop for the display otherwise.
    std::shared_ptr<Timer> frameTimer;
    // Looks for input where the desktop's connection cannot be watched.
    std::shared_ptr<Timer> inputPoll;
    // The desktop's connection, watched so that input wakes the main loop at once; 0 while unwatched.
    RunLoop::SourceId connection{ 0 };
    RunLoop::ObserverId waitObserver{ 0 };
    std::vector<Shown> shown;
    DesktopInput input;
    double lastFrame{ -1 };
};

Display& display() {
    static Display instance;
    return instance;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int pixels(double points, double pixelsPerPoint) {
    // The tolerance keeps a size that fits exactly from rounding up a pixel past the display.
    return std::max(1, static_cast<int>(std::ceil(points * pixelsPerPoint - 1e-6)));
}

Shown* shownFor(const Window* window) {
    for (auto& s : display().shown)
        if (s.identity == window && !s.window.expired()) return &s;
    return nullptr;
}

Shown* shownFor(Uint32 desktopID) {
    for (auto& s : display().shown)
        if (SDL_GetWindowID(s.desktop) == desktopID && !s.window.expired()) return &s;
    return nullptr;
}

// The size the window asks for on the display it is on, at the device's scale where it fits.
void fit(Shown& s, Size points) {
    SDL_Rect usable{ 0, 0, 0, 0 };
    int index = s.desktop ? std::max(0, SDL_GetWindowDisplayIndex(s.desktop)) : 0;
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) SDL_GetDisplayBounds(index, &usable);
    s.points = points;
    s.pixelsPerPoint = DesktopDisplay::pixelsPerPoint(
        points, { static_cast<double>(usable.w), static_cast<double>(usable.h) },
        DeviceProfile::current().screenScale);
    s.drawn = false;
}

// A window that grew when the device turned moves back inside the display where it would pass its edge.
void keepOnDisplay(const Shown& s, int width, int height) {
    SDL_Rect usable{ 0, 0, 0, 0 };
    int index = std::max(0, SDL_GetWindowDisplayIndex(s.desktop));
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) SDL_GetDisplayBounds(index, &usable);
    int x = 0, y = 0;
    SDL_GetWindowPosition(s.desktop, &x, &y);
    int keptX = std::max(usable.x, std::min(x, usable.x + usable.w - width));
    int keptY = std::max(usable.y, std::min(y, usable.y + usable.h - height));
    if (keptX != x || keptY != y) SDL_SetWindowPosition(s.desktop, keptX, keptY);
}

// The tree, or for a watching test the animations still to end: a report that still counts an ended
// animation would tell the test its screen is still moving.
bool changedSinceDrawn(const Shown& s, const Window& window) {
    return s.drawnChange != window.changeCount() ||
           (!ViewReport::path().empty() && s.drawnAnimating != Animation::runningCount());
}

void draw(Shown& s, Window& window) {
    window.layoutIfNeeded();
    std::uint64_t change = window.changeCount(), screens = window.screenChangeCount();
    // The drawn texts are gathered only for a report: a watching test reads them there.
    std::vector<DrawingContext::DrawnText> texts;
    auto* recorded = ViewReport::path().empty() ? nullptr : &texts;
    SDL_Surface* surface = SDL_GetWindowSurface(s.desktop);
    if (!surface) return;
    // The renderer's colours are premultiplied: dropping alpha shows them over black, as the glass does.
    const Uint32 format = surface->format->format;
    if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && !SDL_MUSTLOCK(surface)) {
        // The surface's words are the renderer's own: the tree is drawn straight into them, without a
        // picture of the window made, copied and converted each frame.
        const Size size = window.bounds().size;
        int width = std::min(pixels(size.width, s.pixelsPerPoint), surface->w);
        int height = std::min(pixels(size.height, s.pixelsPerPoint), surface->h);
        if (width < surface->w || height < surface->h) SDL_FillRect(surface, nullptr, 0);
        if (!ViewRenderer::renderInto(window, s.pixelsPerPoint, static_cast<std::uint8_t*>(surface->pixels),
                                      width, height, surface->pitch, recorded))
            return;
    } else {
        auto image = ViewRenderer::render(window, s.pixelsPerPoint, recorded);
        if (!image) return;
        const Bitmap& bitmap = image->bitmap();
        int width = std::min(bitmap.width(), surface->w), height = std::min(bitmap.height(), surface->h);
        if (width < surface->w || height < surface->h) SDL_FillRect(surface, nullptr, 0);
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, bitmap.pixels(),
                          static_cast<int>(bitmap.bytesPerRow()), format, surface->pixels, surface->pitch);
    }
    SDL_UpdateWindowSurface(s.desktop);
    s.drawn = true;
    s.drawnChange = change;
    s.drawnScreens = screens;
    s.drawnAnimating = Animation::runningCount();
    ++s.frames;
    ViewReport::write(window, s.pixelsPerPoint, texts);
}

// Windows that went are closed; a window's new size (a turn of the device) resizes its desktop window and
// the program's hiding of it hides it on the desktop; changed trees are drawn, all of them in one frame,
// except those the desktop does not show.
void refresh() {
    auto& d = display();
    std::erase_if(d.shown, [](Shown& s) {
        if (!s.window.expired()) return false;
        SDL_DestroyWindow(s.desktop);
        return true;
    });
    bool drew = false;
    for (auto& s : d.shown) {
        auto window = s.window.lock();
        if (window->isHidden() != s.hiddenByProgram) {
            s.hiddenByProgram = window->isHidden();
            s.hiddenByProgram ? SDL_HideWindow(s.desktop) : SDL_ShowWindow(s.desktop);
        }
        if (window->bounds().size != s.points) {
            fit(s, window->bounds().size);
            int width = pixels(s.points.width, s.pixelsPerPoint),
                height = pixels(s.points.height, s.pixelsPerPoint);
            SDL_SetWindowSize(s.desktop, width, height);
            keepOnDisplay(s, width, height);
        }
        if (window->isHidden() || s.away() || (s.drawn && !changedSinceDrawn(s, *window))) continue;
        draw(s, *window);
        drew = true;
    }
    // Counted from the frame's end: a frame that takes longer than a sixtieth of a second (a busy machine)
    // leaves the main thread the time between frames for the work queued while it drew, which otherwise
    // got one block in per frame.
    if (drew) d.lastFrame = steadySeconds();
}

// Whether a shown window wants a turn of refresh: it went, its size or hiding changed, or the desktop shows
// it and its tree changed since its last frame.
bool wantsFrame(const Shown& s) {
    auto window = s.window.lock();
    if (!window) return true;
    if (window->isHidden() != s.hiddenByProgram || window->bounds().size != s.points) return true;
    if (window->isHidden() || s.away()) return false;
    return !s.drawn || changedSinceDrawn(s, *window);
}

void takeInput();
void frame();

// The next frame, a sixtieth of a second after the last one was drawn at the soonest.
void requestFrame() {
    auto& d = display();
    if (!d.started || d.frameTimer) return;
    double wait = d.lastFrame < 0 ? 0 : d.lastFrame + frameSeconds - steadySeconds();
    d.frameTimer = RunLoop::main().schedule(std::max(0.0, wait), false, frame);
}

void frame() {
    auto& d = display();
    // Input waiting now was given to the picture shown before this frame.
    takeInput();
    if (!d.started) return;
    // The timer stays set while the frame lays out and draws, so the changes that makes ask for no other.
    refresh();
    d.frameTimer.reset();
    // Drawing talks to the desktop, which may read events ahead of the connection's watch.
    takeInput();
    if (d.started && std::any_of(d.shown.begin(), d.shown.end(), wantsFrame)) requestFrame();
}

// A shown window's tree changed: a frame, unless the desktop shows none of the windows.
void treeChanged() {
    auto& d = display();
    if (d.frameTimer) return;
    if (std::any_of(d.shown.begin(), d.shown.end(), [](const Shown& s) { return !s.away(); })) requestFrame();
}

// The application is in the background while the desktop shows none of the windows the program shows,
// and comes back when it shows one again.
void followDesktop() {
    bool showing = false, allAway = true;
    for (const auto& s : display().shown) {
        auto window = s.window.lock();
        if (!window || window->isHidden()) continue;
        showing = true;
        allAway = allAway && s.away();
    }
    if (!showing) return;
    if (allAway)
        Application::shared().enterBackground();
    else
        Application::shared().enterForeground();
}

Point pointOf(const Shown& s, double x, double y) { return { x / s.pixelsPerPoint, y / s.pixelsPerPoint }; }

void windowEvent(const SDL_WindowEvent& event, double time) {
    if (event.event == SDL_WINDOWEVENT_CLOSE) RunLoop::main().stop();
    if (event.event == SDL_WINDOWEVENT_FOCUS_LOST) display().input.cancel(time);
    Shown* s = shownFor(event.windowID);
    if (!s) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            s->drawn = false;
            requestFrame();
            return;
        case SDL_WINDOWEVENT_HIDDEN:
            s->hiddenOnDesktop = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            s->minimized = true;
            break;
        case SDL_WINDOWEVENT_SHOWN:
            s->hiddenOnDesktop = false;
            s->drawn = false;
            requestFrame();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            s->minimized = false;
            s->drawn = false;
            requestFrame();
            break;
        default:
            return;
    }
    followDesktop();
}

void handle(const SDL_Event& event) {
    auto& input = display().input;
    double time = Clock::now();
    bool ctrl = SDL_GetModState() & KMOD_CTRL, shift = SDL_GetModState() & KMOD_SHIFT;
    switch (event.type) {
        case SDL_QUIT:
            RunLoop::main().stop();
            break;
        case SDL_WINDOWEVENT:
            windowEvent(event.window, time);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A press on a screen that came or went after the last frame was aimed at what the person
            // saw before it: it goes nowhere (its moves and release with it).
            if (Shown* s = shownFor(event.button.windowID); s && event.button.button == SDL_BUTTON_LEFT) {
                auto window = s->window.lock();
                if (window->screenChangeCount() == s->drawnScreens)
                    input.press(*window, pointOf(*s, event.button.x, event.button.y), event.button.clicks,
                                ctrl, shift, time);
                else
                    input.cancel(time);
            }
            break;
        case SDL_MOUSEMOTION:
            if (Shown* s = shownFor(event.motion.windowID))
                input.move(*s->window.lock(), pointOf(*s, event.motion.x, event.motion.y), time);
            break;
        case SDL_MOUSEBUTTONUP:
            if (Shown* s = shownFor(event.button.windowID); s && event.button.button == SDL_BUTTON_LEFT)
                input.release(*s->window.lock(), pointOf(*s, event.button.x, event.button.y), time);
            break;
        case SDL_MOUSEWHEEL:
            if (Shown* s = shownFor(event.wheel.windowID)) {
                double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                DesktopInput::wheel(*s->window.lock(), pointOf(*s, event.wheel.mouseX, event.wheel.mouseY),
                                    flip * event.wheel.preciseX, flip * event.wheel.preciseY);
            }
            break;
        case SDL_TEXTINPUT:
            DesktopInput::text(event.text.text);
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode key = event.key.keysym.sym;
            bool withCtrl = event.key.keysym.mod & KMOD_CTRL;
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) DesktopInput::key(DesktopInput::Key::Return);
            if (key == SDLK_BACKSPACE) DesktopInput::key(DesktopInput::Key::Backspace);
            if (withCtrl && !event.key.repeat && key == SDLK_RIGHT)
                DesktopInput::key(DesktopInput::Key::TurnClockwise);
            if (withCtrl && !event.key.repeat && key == SDLK_LEFT)
                DesktopInput::key(DesktopInput::Key::TurnBack);
            break;
        }
        default:
            break;
    }
}

void takeInput() {
    SDL_Event event;
    while (display().started && SDL_PollEvent(&event)) handle(event);
}

// Before the main loop waits: what SDL read ahead off the connection or was given meanwhile is taken, and
// what the turn changed gets a frame.
void beforeWait() {
    takeInput();
    auto& d = display();
    if (d.started && std::any_of(d.shown.begin(), d.shown.end(), wantsFrame)) requestFrame();
}

// The desktop's connection ends the main loop's wait as soon as input arrives; a desktop whose
// connection cannot be watched is looked at now and then. SDL's drivers without a desktop (offscreen,
// dummy) get events only from the program itself, which the turn's end takes.
void watchConnection(SDL_Window* window) {
    auto& d = display();
    if (d.connection || d.inputPoll) return;
    int descriptor = DesktopConnection::descriptor(window);
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (descriptor >= 0)
        d.connection = RunLoop::main().addSource(descriptor, POLLIN, [](short) { takeInput(); });
    else if (driver != "offscreen" && driver != "dummy")
        d.inputPoll = RunLoop::main().schedule(inputPollSeconds, true, takeInput);
}

// SDL's own driver choice, when none is named, ends at its offscreen one: a desktop that cannot be
// reached would get a window nobody sees instead of a headless run. So only the desktops named are tried.
bool startVideo() {
    if (isSet("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    for (auto [variable, driver] :
         { std::pair{ "DISPLAY", "x11" }, std::pair{ "WAYLAND_DISPLAY", "wayland" } }) {
        if (!isSet(variable)) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    return false;
}

}  // namespace

double DesktopDisplay::pixelsPerPoint(Size points, Size usable, double scale) {
    if (points.width <= 0 || points.height <= 0) return scale;
    double f = std::min({ scale, usable.width / points.width, usable.height / points.height });
    return f > 0 ? f : scale;
}

bool DesktopDisplay::start() {
    auto& d = display();
    if (d.started) return true;
    if (isSet("FOLIVAN_HEADLESS") && std::string(std::getenv("FOLIVAN_HEADLESS")) != "0") return false;
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("SDL_VIDEODRIVER")) return false;
    if (!DeviceProfile::current().screenSize) return false;
    // SIGINT and SIGTERM stay the program's own termination path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A window's pixels are copied to its surface; SDL is not to stand one on GL where the desktop has no
    // plain surfaces, beside the process's own EGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!startVideo()) {
        Console::write(std::string("No desktop display, running without a window: ") + SDL_GetError());
        return false;
    }
    // Text stays on: SDL makes text of keys as it reads them, before the click ahead of them in the queue has
    // given a field the keys; text with no field editing goes nowhere.
    SDL_StartTextInput();
    d.started = true;
    d.lastFrame = -1;
    d.waitObserver = RunLoop::main().addWaitObserver(beforeWait);
    for (auto& window : Application::shared().windows())
        if (window->isVisible()) windowShown(window);
    return true;
}

void DesktopDisplay::stop() {
    auto& d = display();
    if (!d.started) return;
    d.started = false;
    d.input.cancel(Clock::now());
    for (auto* timer : { &d.frameTimer, &d.inputPoll }) {
        if (*timer) (*timer)->invalidate();
        timer->reset();
    }
    if (d.connection) RunLoop::main().removeSource(d.connection);
    d.connection = 0;
    RunLoop::main().removeWaitObserver(d.waitObserver);
    d.waitObserver = 0;
    for (auto& s : d.shown) {
        if (auto window = s.window.lock()) window->setChangeObserver(nullptr);
        SDL_DestroyWindow(s.desktop);
    }
    d.shown.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

bool DesktopDisplay::isStarted() { return display().started; }

void DesktopDisplay::windowShown(const std::shared_ptr<Window>& window) {
    auto& d = display();
    if (!d.started || !window) return;
    if (Shown* s = shownFor(window.get())) {
        SDL_ShowWindow(s->desktop);
        SDL_RaiseWindow(s->desktop);
        return;
    }
    Shown s{ window, window.get(), nullptr, 1, {} };
    fit(s, window->bounds().size);
    s.desktop = SDL_CreateWindow("Folivan", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 pixels(s.points.width, s.pixelsPerPoint),
                                 pixels(s.points.height, s.pixelsPerPoint), SDL_WINDOW_SHOWN);
    if (!s.desktop || !SDL_GetWindowSurface(s.desktop)) {
        Console::write(std::string("No desktop window, running without one: ") + SDL_GetError());
        if (s.desktop) SDL_DestroyWindow(s.desktop);
        return;
    }
    d.shown.push_back(s);
    window->setChangeObserver(treeChanged);
    watchConnection(s.desktop);
    requestFrame();
}

double DesktopDisplay::pixelsPerPoint(const Window& window) {
    Shown* s = shownFor(&window);
    return s ? s->pixelsPerPoint : 0;
}

std::uint32_t DesktopDisplay::desktopWindowID(const Window& window) {
    Shown* s = shownFor(&window);
    return s ? SDL_GetWindowID(s->desktop) : 0;
}

std::shared_ptr<Image> DesktopDisplay::readBack(const Window& window) {
    Shown* s = shownFor(&window);
    SDL_Surface* surface = s ? SDL_GetWindowSurface(s->desktop) : nullptr;
    if (!surface) return nullptr;
    Bitmap bitmap = Bitmap::allocate(surface->w, surface->h, true);
    if (bitmap.isNull()) return nullptr;
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGBA32, bitmap.mutablePixels(), static_cast<int>(bitmap.bytesPerRow()));
    return std::make_shared<Image>(bitmap, s->pixelsPerPoint);
}

int DesktopDisplay::framesDrawn(const Window& window) {
    Shown* s = shownFor(&window);
    return s ? s->frames : 0;
}

}  // namespace platform
