// The view report a test outside the program reads: each shown view's place, whether a touch reaches it,
// whether it is enabled and whether it takes the keys.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewReport.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// The report's line for the view with that shown text, split at its tabs.
std::vector<std::string> lineShowing(const std::string& report, const std::string& text) {
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        if (fields.size() > 4 && fields[4] == text && fields[2] != "Label") return fields;
    }
    return {};
}

TEST(ViewReportTest, ADisabledButtonAndItsTitleAreReportedDisabledAndTheEditedFieldTakesTheKeys) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto on = std::make_shared<Button>();
    on->setTitle("Send", Normal);
    on->setFrame({ 10, 10, 100, 40 });
    auto off = std::make_shared<Button>();
    off->setTitle("Delete", Normal);
    off->setFrame({ 10, 60, 100, 40 });
    off->setEnabled(false);
    auto field = std::make_shared<TextField>(Rect(10, 110, 200, 30));
    field->setText("anna");
    auto other = std::make_shared<TextField>(Rect(10, 150, 200, 30));
    other->setText("bert");
    for (const auto& view : std::vector<std::shared_ptr<View>>{ on, off, field, other })
        window->addSubview(view);
    ASSERT_TRUE(field->becomeFirstResponder());

    std::string report = ViewReport::describe(*window, 2);
    struct Case {
        const char* text;
        const char* enabled;
        const char* editing;
    };
    for (const Case& c : { Case{ "Send", "1", "0" }, Case{ "Delete", "0", "0" }, Case{ "anna", "1", "1" },
                           Case{ "bert", "1", "0" } }) {
        auto fields = lineShowing(report, c.text);
        ASSERT_EQ(fields.size(), 7u) << c.text << "\n" << report;
        EXPECT_EQ(fields[5], c.enabled) << c.text;
        EXPECT_EQ(fields[6], c.editing) << c.text;
    }
    // The title drawn inside the disabled button takes no touch either.
    EXPECT_NE(report.find("\tLabel\t\tDelete\t0\t0"), std::string::npos) << report;
    field->resignFirstResponder();
}

}  // namespace
}  // namespace platform
