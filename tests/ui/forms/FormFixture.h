#pragma once
// A form screen inside a navigation controller in a phone-sized key window, on virtual time, with a
// finger, and a target that records the change callbacks it receives.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "ui/forms/TableController.h"

namespace folivan::testing {

// A form whose content the test gives.
class FormScreen : public TableController {
public:
    std::function<Sections()> content;
    void buildTableContents() override { setTableSections(content ? content() : Sections{}); }
};

// The change target of the tests' rows.
class Recorder {
public:
    void changed(TableRow& row) { rows.push_back(&row); }
    void tapped() { ++taps; }
    std::vector<TableRow*> rows;
    int taps{ 0 };
};

class FormFixture : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        m_savedProfile = platform::DeviceProfile::current();
        usePhone(platform::DeviceProfile::Idiom::Phone);
        platform::Clock::useVirtualTime();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_finger = std::make_unique<platform::TouchInjector>(*m_window);
    }

    void TearDown() override {
        if (m_window) m_window->setRootViewController(nullptr);
        settle();
        m_screen.reset();
        m_navigation.reset();
        m_finger.reset();
        m_window.reset();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        TestSandbox::TearDown();
    }

    static void usePhone(platform::DeviceProfile::Idiom idiom) {
        platform::DeviceProfile profile = platform::DeviceProfile::current();
        profile.idiom = idiom;
        profile.screenSize = std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(profile);
    }

    // Shows a form with these sections as the root of a navigation controller.
    void show(std::function<TableController::Sections()> content) {
        m_screen = std::make_shared<FormScreen>();
        m_screen->content = std::move(content);
        m_navigation = std::make_shared<platform::NavigationController>(m_screen);
        m_window->setRootViewController(m_navigation);
        settle();
    }

    // Rebuilds the form the way a screen does after a change.
    void rebuild() {
        m_screen->buildTableContents();
        m_screen->setPaths();
        m_screen->table()->reloadData();
    }

    static void settle() {
        platform::RunLoop::main().runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
        platform::RunLoop::main().runFor(0.01);
    }

    platform::TableViewCell* cellAt(int section, int row) const {
        return m_screen->table()->cellForRow(platform::IndexPath::forRow(row, section));
    }

    // A tap on a row's cell, x points from its left edge (away from the accessory at the right).
    void tapRow(int section, int row, double x = 30) {
        platform::TableViewCell* cell = cellAt(section, row);
        ASSERT_NE(cell, nullptr);
        m_finger->tap(cell->convertPoint({ x, cell->bounds().height() / 2 }, nullptr));
    }

    template <class Row>
    void report(const std::shared_ptr<Row>& row) {
        row->whenChangedCallTarget(m_recorder, &Recorder::changed);
    }

    std::shared_ptr<Recorder> m_recorder{ std::make_shared<Recorder>() };
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<platform::TouchInjector> m_finger;
    std::shared_ptr<FormScreen> m_screen;
    std::shared_ptr<platform::NavigationController> m_navigation;
    platform::DeviceProfile m_savedProfile;
};

}  // namespace folivan::testing
