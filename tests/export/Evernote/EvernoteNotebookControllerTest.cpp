// The Evernote notebook picker on screen, headless, against the fake note store: the notebooks in the file
// browser's order under "Select notebook", the destination a tap writes in each mode, the empty and the
// failed list, portrait only, and a picture of the screen written to the test's working folder.
#include <gtest/gtest.h>

#include "export/Evernote/EvernoteNotebookController.h"
#include "storage/UploadTarget.h"
#include "tests/export/Evernote/EvernoteFixture.h"
#include "tests/support/Require.h"

namespace folivan::testing {
namespace {

// Opens the notebook picker over the base fixture's fake account, which has the notebooks Inbox
// and Work unless a test sets others. Signing in is left to the tests, because having no account
// is one of the cases.
class EvernoteNotebookControllerTest : public EvernoteFixture {
protected:
    void SetUp() override {
        EvernoteFixture::SetUp();
        EvernoteNotebookController::installMaker();
    }
    // Opens a picker and waits until its list is settled. notebooks() has no value while loading
    // and an empty vector when there is nothing to show or the request failed, so this wait also
    // ends for the failing cases.
    std::shared_ptr<EvernoteNotebookController> openListed(const PickerRequest& request) {
        auto picker = open<EvernoteNotebookController>(UploadTypeEvernote, request);
        EXPECT_NE(picker, nullptr);
        if (!picker) return nullptr;
        require(runMainLoopUntil([&] { return picker->notebooks().has_value(); }, 20),
                "the picker listed no notebooks");
        settle();
        return picker;
    }
    // Reads what the rows show, not what the controller holds. A row without a cell becomes a
    // readable text, so the comparison fails with a message instead of dereferencing null.
    std::vector<std::string> rowTexts(EvernoteNotebookController& picker) {
        std::vector<std::string> texts;
        auto table = picker.tableView();
        for (int row = 0; row < table->numberOfRows(0); ++row) {
            auto* cell = table->cellForRow(platform::IndexPath::forRow(row, 0));
            texts.push_back(cell ? cell->textLabel()->text() : "(no cell)");
        }
        return texts;
    }
};

TEST_F(EvernoteNotebookControllerTest, ListsTheNotebooksAsTheFileBrowserWouldAndATapChoosesOne) {
    signIn();
    // Mixed case, numbers and a shuffled order, so that a plain byte sort would fail. The expected
    // order ignores case and compares numbers by value, which puts "notebook 9" before "Notebook
    // 10".
    m_evernote.setNotebooks(
        { FakeEvernote::notebook("Notebook 10", "g10"), FakeEvernote::notebook("inbox", "g0", true),
          FakeEvernote::notebook("notebook 9", "g9"), FakeEvernote::notebook("Archive", "ga") });
    auto picker = openListed(forReceipts());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "Evernote");
    EXPECT_EQ(*picker->notebooks(),
              (std::vector<std::string>{ "Archive", "inbox", "notebook 9", "Notebook 10" }));
    // Rows and list must agree, because a tap is turned into a notebook by its row number.
    EXPECT_EQ(rowTexts(*picker), *picker->notebooks());
    auto table = picker->tableView();
    auto* cell = table->cellForRow(platform::IndexPath::forRow(0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "EvernoteNotebookCell");
    EXPECT_EQ(cell->accessoryView(), nullptr);
    EXPECT_NE(m_window->findView("Select notebook"), nullptr);
    EXPECT_EQ(m_window->findView("Please wait"), nullptr);
    EXPECT_FALSE(picker->loadingSpinner()->superview());
    EXPECT_TRUE(picker->toolbarItems().empty());
    EXPECT_FALSE(m_navigation->isToolbarHidden());
    EXPECT_FALSE(
        picker->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    picture("evernote-notebook-picker.png");
    // In a wider table the header follows its width, its title centred over the rows.
    ASSERT_NE(table->headerView(0), nullptr);
    EXPECT_EQ(table->headerView(0)->frame().width(), 300);
    table->setFrame({ 0, 0, 568, table->frame().height() });
    // The header gets its new width during layout, so this has to run before the frame is read. A
    // table 568 wide gives a header of 548.
    table->layoutIfNeeded();
    EXPECT_EQ(table->headerView(0)->frame().width(), 300 + 248);

    // Rows count from 0 in the sorted list, so row 2 is "notebook 9".
    picker->didSelectRow(*table, platform::IndexPath::forRow(2, 0));
    settle();
    EXPECT_TRUE(consoleHas("Evernote notebook 9 selected"));
    ASSERT_NE(receipts()->automaticTarget(), nullptr);
    EXPECT_EQ(receipts()->automaticTarget()->name(), "Evernote");
    EXPECT_EQ(receipts()->automaticTarget()->uploadType(), UploadTypeEvernote);
    EXPECT_EQ(receipts()->automaticTarget()->paths(), std::vector<std::string>{ "notebook 9" });
}

TEST_F(EvernoteNotebookControllerTest, InDocumentModeTheChoiceIsTheDocumentsDestination) {
    signIn();
    auto picker = openListed(forTheDocument());
    ASSERT_TRUE(picker);
    // With the fixture's two notebooks, Inbox is row 0 and Work is row 1.
    picker->didSelectRow(*picker->tableView(), platform::IndexPath::forRow(1, 0));
    settle();
    auto targets = documentTargets();
    ASSERT_EQ(targets.size(), 1u);
    // A destination chosen for one document carries "Manual" in its name, while a preset's is
    // plain "Evernote".
    EXPECT_EQ(targets[0]->name(), "Manual Evernote");
    EXPECT_EQ(targets[0]->paths(), std::vector<std::string>{ "Work" });
}

// Three different causes must look the same on screen: an empty list, no header, no waiting text,
// no spinner.
TEST_F(EvernoteNotebookControllerTest, AnEmptyOrFailedListShowsNeitherHeaderNorRows) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // The arrange steps run inside the loop, not when the table is built, and all cases share one
    // session. The last case therefore has to log out the account that the earlier ones signed in.
    const Case cases[] = {
        { "an account without notebooks",
          [this] {
              signIn();
              m_evernote.setNotebooks({});
          } },
        { "a failing service",
          [this] {
              signIn();
              m_evernote.server().script(FakeEvernote::noteStorePath(), { ServiceFakeServer::Reply(500) });
          } },
        { "no account", [] { platform::EvernoteSession::shared().logout(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Each case opens a new picker, since a list already loaded would not show the changed
        // account.
        auto picker = openListed(forReceipts());
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->notebooks()->empty());
        EXPECT_EQ(picker->tableView()->numberOfRows(0), 0);
        EXPECT_EQ(m_window->findView("Select notebook"), nullptr);
        EXPECT_EQ(m_window->findView("Please wait"), nullptr);
        EXPECT_FALSE(picker->loadingSpinner()->superview());
        // Opening the picker without a tap must leave the preset with no destination.
        EXPECT_EQ(receipts()->automaticTarget(), nullptr);
    }
}

}  // namespace
}  // namespace folivan::testing
