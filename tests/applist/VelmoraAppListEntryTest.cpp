/*
 * Checks one app list entry at a time: what it reads from JSON, how it lays itself out, how it
 * loads its pictures and what a tap opens. The entry is both the parsed record and the table cell,
 * so a test asks the same object for values such as creationDate() and for label frames. Parsing
 * tests need only the dictionary, while layout tests must set a frame and call layoutIfNeeded()
 * before sizes mean anything. Image tests run an operation queue against the fixture's local
 * server and then turn the main run loop so that results can arrive. The URL cache and the console
 * capture are shared, not owned by an entry.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "applist/VelmoraAppListEntry.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLCache.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/applist/AppListFixture.h"

namespace folivan {
namespace {

using platform::Rect;

class VelmoraAppListEntryTest : public testing::AppListFixture {
protected:
    // Each call parses a new entry, so cases in a loop share no state. It is held by shared_ptr
    // because a table takes its cells that way.
    std::shared_ptr<VelmoraAppListEntry> entry(const std::string& json) {
        return std::make_shared<VelmoraAppListEntry>(dictionaryFrom(json));
    }
};

TEST_F(VelmoraAppListEntryTest, PriceText) {
    struct Case {
        const char* json;
        const char* shown;
    } cases[] = {
        { R"({"price":"0","currency":"EUR"})", "FREE" },
        { R"({"currency":"EUR"})", "FREE" },
        { R"({"price":0.99,"currency":"EUR"})", "FREE" },
        { R"({"price":"0.99","currency":"EUR"})", "0.99 EUR" },
        { R"({"price":"0.99"})", "0.99" },
        { R"({"price":"inf","currency":"EUR"})", "FREE" },
        { R"({"price":"nan","currency":"EUR"})", "FREE" },
        { R"({"price":"-1","currency":"EUR"})", "FREE" },
        { R"({"price":"free","currency":"EUR"})", "FREE" },
    };
    for (const auto& c : cases) EXPECT_EQ(entry(c.json)->uiPrice()->text(), c.shown) << c.json;
}

// A value of the wrong JSON type is treated like a missing one: the getter comes back empty and
// the label shows an empty text, with no conversion such as 5 to "5".
TEST_F(VelmoraAppListEntryTest, FieldsOfTheWrongTypeStayEmpty) {
    auto wrong = entry(R"({"app_id":1,"name":5,"platform":[],"link":3,"icon":{},"banner":true,"description":7,
                          "currency":null,"created":20240101})");
    EXPECT_FALSE(wrong->applicationId());
    EXPECT_FALSE(wrong->name());
    EXPECT_FALSE(wrong->platformString());
    EXPECT_FALSE(wrong->linkURL());
    EXPECT_FALSE(wrong->iconURL());
    EXPECT_FALSE(wrong->bannerURL());
    EXPECT_FALSE(wrong->descriptionText());
    EXPECT_FALSE(wrong->currencyUnit());
    EXPECT_FALSE(wrong->creationDate());
    EXPECT_EQ(wrong->uiName()->text(), "");
    EXPECT_EQ(wrong->uiDescription()->text(), "");

    auto right = entry(R"({"app_id":"x1","name":"Scan","platform":"IOS","link":"https://go.example/1",
                           "icon":"i.png","description":"Text","currency":"EUR"})");
    EXPECT_EQ(right->applicationId(), "x1");
    // The platform is stored in lower case, so "IOS" and "ios" compare equal later.
    EXPECT_EQ(right->platformString(), "ios");
    EXPECT_EQ(right->linkURL()->string(), "https://go.example/1");
    // A link is taken as a full address, but an icon is a path that gets joined to the service's
    // base with a slash.
    EXPECT_EQ(right->iconURL()->string(), m_server.baseURL() + "/i.png");
    EXPECT_EQ(right->uiName()->text(), "Scan");
    EXPECT_EQ(right->uiDescription()->text(), "Text");
    // The dictionary is kept as it came, with all seven keys, including "name" and "description".
    EXPECT_EQ(right->originalData().size(), 7u);
}

// Zero stands for "no usable id", so it cannot be told from a real id of 0. A string must be a
// whole number to its last character, which rules out "12abc", while the number 7.0 passes because
// it has no fraction.
TEST_F(VelmoraAppListEntryTest, IdIsACheckedWholeNumber) {
    struct Case {
        const char* id;
        int expected;
    } cases[] = {
        { R"("42")", 42 },   { "42", 42 },        { "-7", -7 },
        { "1e300", 0 },      { "12.5", 0 },       { R"("12.5")", 0 },
        { R"("12abc")", 0 }, { "4294967296", 0 }, { "18446744073709551615", 0 },
        { "7.0", 7 },        { "true", 0 },       { R"("")", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry(std::string(R"({"id":)") + c.id + "}")->idNumber(), c.expected) << c.id;
}

// Images and icons stay below the service's base, whatever the list says.
TEST_F(VelmoraAppListEntryTest, ImagePathsStayOnTheService) {
    // The slash in "../x" is escaped as %2f, so "..%2fx" is a single path segment and does not
    // climb out of the base. The full address given as banner is likewise treated as a path, which
    // keeps the server's own host and scheme.
    auto climbing = entry(R"({"icon":"../x","banner":"https://other.example/x"})");
    ASSERT_TRUE(climbing->iconURL());
    ASSERT_TRUE(climbing->bannerURL());
    EXPECT_EQ(climbing->iconURL()->string(), m_server.baseURL() + "/..%2fx");
    EXPECT_EQ(climbing->bannerURL()->host(), "127.0.0.1");
    EXPECT_EQ(climbing->bannerURL()->scheme(), "http");
}

TEST_F(VelmoraAppListEntryTest, DatesAreReadInThePosixLocaleWithTheTwentyFourHourClock) {
    // 30 December 2024 is a Monday in the same week as 1 January 2025, so a format that uses the
    // week-based year would give 2025. 15:30 fails to read if the hour follows a twelve-hour
    // clock.
    auto afternoon = entry(R"({"created":"2024-12-30 15:30:05","modified":"2025-01-01 00:00:00"})");
    ASSERT_TRUE(afternoon->creationDate());
    ASSERT_TRUE(afternoon->modificationDate());
    // The texts carry no time zone and are read as local time. Breaking the date down with
    // localtime_r gives back the same fields in whatever zone the test runs.
    auto fields = [](const platform::Date& date) {
        std::time_t seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
        std::tm local{};
        localtime_r(&seconds, &local);
        return local;
    };
    std::tm created = fields(*afternoon->creationDate());
    EXPECT_EQ(created.tm_year + 1900, 2024) << "not the week year, which is 2025 here";
    // tm_mon counts from 0, so 11 is December.
    EXPECT_EQ(created.tm_mon, 11);
    EXPECT_EQ(created.tm_mday, 30);
    EXPECT_EQ(created.tm_hour, 15);
    EXPECT_EQ(created.tm_sec, 5);
    EXPECT_EQ(fields(*afternoon->modificationDate()).tm_year + 1900, 2025);
    // A date that does not fit the format exactly yields none at all: a day that does not exist, a
    // twelve-hour time, the day first, or no time. 30 February must not roll over into March.
    for (const char* bad :
         { "2024-02-30 10:00:00", "2024-12-30 3:30pm", "30.12.2024 15:30:05", "2024-12-30" })
        EXPECT_FALSE(entry(std::string(R"({"created":")") + bad + "\"}")->creationDate()) << bad;
}

TEST_F(VelmoraAppListEntryTest, LongTextsAreCutAtACharacterBoundary) {
    // Each é takes two bytes in UTF-8, so the name is 300 characters and 600 bytes long. The name
    // limit counts characters, hence the factor of two below, while the description limit counts
    // bytes, and each 'd' is one byte.
    std::string name;
    for (int i = 0; i < 300; ++i) name += "\xc3\xa9";  // é
    auto cut = entry(R"({"name":")" + name + R"(","description":")" + std::string(20000, 'd') + "\"}");
    EXPECT_EQ(cut->name()->size(), 2 * VelmoraAppListEntry::maxNameCharacters);
    EXPECT_EQ(cut->descriptionText()->size(), VelmoraAppListEntry::maxDescriptionBytes);
}

TEST_F(VelmoraAppListEntryTest, LayoutAtTheWidthOfAPhone) {
    auto cell = entry(R"({"name":"Scan","price":"0.99","currency":"EUR","description":"One line."})");
    EXPECT_EQ(cell->contentHeight(), 0) << "before its first layout";
    cell->setFrame({ 0, 0, 320, 44 });
    cell->layoutIfNeeded();
    // The columns meet without a gap: the name runs from 88 to 88 + 132 = 220, where the price
    // begins, and the price ends at 305, 15 points before the edge.
    EXPECT_EQ(cell->uiPrice()->frame(), (Rect{ 220, 5, 85, 25 }));
    EXPECT_EQ(cell->uiName()->frame(), (Rect{ 88, 5, 132, 25 }));
    EXPECT_EQ(cell->uiBanner()->frame(), (Rect{ 0, 30, 320, 160 }));
    EXPECT_EQ(cell->uiIcon()->frame(), (Rect{ 30, 5, 50, 50 }));
    Rect description = cell->uiDescription()->frame();
    // The banner ends at 30 + 160 = 190 and the description starts 5 points below it. It has 5
    // points on either side as well, so its width is 320 - 10 = 310.
    EXPECT_EQ(description.y(), 195);
    EXPECT_EQ(description.x(), 5);
    EXPECT_EQ(description.width(), 310);
    // The description's frame is 30 points taller than its text, so taking 30 away leaves the
    // measured height of one line.
    double line = description.height() - 30;
    EXPECT_GT(line, 10);
    EXPECT_EQ(cell->contentHeight(), 195 + line + 30);
    // Layout also resizes the cell itself: the 44 points it was given have been replaced by the
    // height its content needs.
    EXPECT_EQ(cell->bounds().height(), cell->contentHeight());

    using V = platform::View;
    EXPECT_EQ(cell->uiBanner()->autoresizingMask(), V::FlexibleWidth | V::FlexibleBottomMargin);
    EXPECT_EQ(cell->uiIcon()->autoresizingMask(), V::FlexibleRightMargin | V::FlexibleBottomMargin);
    EXPECT_EQ(cell->uiName()->autoresizingMask(), 34u);
    EXPECT_EQ(cell->uiPrice()->autoresizingMask(), 33u);
    EXPECT_EQ(cell->uiDescription()->autoresizingMask(), 18u);
    EXPECT_EQ(cell->autoresizingMask(), 2u);
    EXPECT_TRUE(cell->clipsToBounds());
    EXPECT_FALSE(cell->autoresizesSubviews());
    EXPECT_EQ(cell->uiPrice()->textAlignment(), platform::TextAlignment::Right);

    auto bare = entry("{}");
    bare->setFrame({ 0, 0, 320, 44 });
    bare->layoutIfNeeded();
    EXPECT_EQ(bare->contentHeight(), 195 + 30) << "no text measures 0";
}

// In a grouped table's 300 points, beside the icon and the price, a two-word name shrinks to fit.
TEST_F(VelmoraAppListEntryTest, ALongerNameShrinksToFitItsPlace) {
    auto cell = entry(R"({"name":"Receipt Keeper","price":"0.99","currency":"EUR"})");
    cell->setFrame({ 0, 0, 300, 44 });
    cell->layoutIfNeeded();
    EXPECT_TRUE(platform::ViewRenderer::cutTexts(*cell).empty());
}

// Counts the table's questions about the one row it shows.
class OneEntrySource : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    explicit OneEntrySource(std::shared_ptr<VelmoraAppListEntry> entry) : m_entry(std::move(entry)) {}
    int numberOfRows(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath&) override {
        // The entry must know its table to ask for a new measurement after layout.
        // shared_from_this() needs the table to be owned by a shared_ptr already, and the cast
        // brings the pointer back to the table's own type.
        m_entry->setTable(std::static_pointer_cast<platform::TableView>(table.shared_from_this()));
        return m_entry;
    }
    double heightForRow(platform::TableView&, const platform::IndexPath&) override {
        ++heightQuestions;
        // An entry that has not been laid out answers 0, so an early answer is provisional and the
        // table has to ask again.
        return m_entry->contentHeight();
    }
    int heightQuestions{ 0 };

private:
    std::shared_ptr<VelmoraAppListEntry> m_entry;
};

TEST_F(VelmoraAppListEntryTest, AWrappingDescriptionMakesTheRowTallerAfterOneReMeasure) {
    std::string words;
    // Sixty words make 300 characters, far more than fit on one line of a 320 point table.
    for (int i = 0; i < 60; ++i) words += "word ";
    auto shortOne = entry(R"({"description":"One line."})");
    auto longOne = entry(R"({"description":")" + words + "\"}");
    shortOne->setFrame({ 0, 0, 320, 44 });
    shortOne->layoutIfNeeded();

    auto source = std::make_shared<OneEntrySource>(longOne);
    auto table = std::make_shared<platform::TableView>(Rect(0, 0, 320, 500));
    table->setDataSource(source);
    table->setDelegate(source);
    m_window->addSubview(table);
    table->reloadData();
    EXPECT_EQ(source->heightQuestions, 1);
    waitFor([&] { return source->heightQuestions > 1; }, 5);
    // Turning the loop a little longer gives an unwanted third question time to show up before the
    // count is checked.
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(source->heightQuestions, 2) << "one re-measure after the first layout";
    EXPECT_GT(longOne->contentHeight(),
              shortOne->contentHeight() + 2 * platform::Font::systemFont(14).lineHeight());
    EXPECT_EQ(table->rectForRow({ 0, 0 }).height(), longOne->contentHeight());
    EXPECT_EQ(longOne->frame().height(), longOne->contentHeight());

    // Another layout that ends at the same height must not ask for a measurement; otherwise layout
    // and measurement would keep setting each other off.
    longOne->setNeedsLayout();
    longOne->layoutIfNeeded();
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(source->heightQuestions, 2) << "the same height asks nothing again";
    table->removeFromSuperview();
}

TEST_F(VelmoraAppListEntryTest, ImagesLoadWithTheApplicationHeaderBehindSpinners) {
    serveImages("Scan");
    auto cell = std::make_shared<VelmoraAppListEntry>(dictionaryFrom(entryJSON("Scan", "ios")));
    m_window->addSubview(cell);
    ASSERT_NE(cell->uiIcon()->spinner(), nullptr);
    EXPECT_TRUE(cell->uiIcon()->spinner()->isAnimating());
    EXPECT_TRUE(cell->uiBanner()->spinner()->isAnimating());
    platform::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    cell->downloadImages(queue);
    // The pictures arrive while the main loop runs, so the test has to wait here and cannot look
    // right after downloadImages().
    ASSERT_TRUE(waitFor([&] { return cell->uiIcon()->image() && cell->uiBanner()->image(); }));
    EXPECT_FALSE(cell->uiIcon()->spinner()->isAnimating());
    EXPECT_FALSE(cell->uiBanner()->spinner()->isAnimating());
    EXPECT_EQ(cell->uiBanner()->image()->size().width, 320);
    for (const auto& request : m_server.requests())
        EXPECT_EQ(request.headers.at("x-application"), "ios:org.folivan.Folivan");
    EXPECT_EQ(m_server.requests().size(), 2u);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("MORE: downloaded application icon"));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("MORE: downloaded application banner"));

    cell->downloadImages(queue);
    // Any repeated request would have been made by the time the queue is empty, so the count that
    // follows is final.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(m_server.requests().size(), 2u) << "images it has are not asked for again";
    cell->removeFromSuperview();
}

TEST_F(VelmoraAppListEntryTest, AFailedImageKeepsItsSpinnerUnlessACachedOneIsThere) {
    // These are two different failures: an error status for the icon, and for the banner a
    // successful reply whose body does not decode as a picture.
    m_server.setReply("/icon-Scan.png", { 500, "down", "text/plain" });
    m_server.setReply("/banner-Scan.png", { 200, "not a picture", "image/png" });
    auto failed = std::make_shared<VelmoraAppListEntry>(dictionaryFrom(entryJSON("Scan", "ios")));
    platform::OperationQueue queue;
    failed->downloadImages(queue);
    queue.waitUntilAllOperationsAreFinished();
    // The queue being empty is not enough: work handed to the main loop must also run before the
    // absence of an image means anything.
    platform::RunLoop::main().runFor(0.05);
    EXPECT_FALSE(failed->uiIcon()->image());
    EXPECT_FALSE(failed->uiBanner()->image());
    EXPECT_TRUE(failed->uiIcon()->spinner()->isAnimating());
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("MORE: unable to download icon"));

    // A picture that once decoded is kept and stands in when the server fails.
    platform::URLCache::shared().store(m_server.baseURL() + "/icon-Scan.png", [] {
        // The bytes are held in a variable because begin() and end() must come from the same
        // object; two calls to pngBytes() would return two.
        auto b = pngBytes(10, 10, 1, 0, 0);
        return platform::Data(b.begin(), b.end());
    }());
    auto cached = std::make_shared<VelmoraAppListEntry>(dictionaryFrom(entryJSON("Scan", "ios")));
    cached->downloadImages(queue);
    ASSERT_TRUE(waitFor([&] { return cached->uiIcon()->image() != nullptr; }));
    // The server still answers 500 for the icon, so the width of 10 shows that the picture came
    // from the cache.
    EXPECT_EQ(cached->uiIcon()->image()->size().width, 10);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining(
        "MORE: Using cached application icon because of failed request"));
    EXPECT_FALSE(platform::URLCache::shared().cachedData(m_server.baseURL() + "/banner-Scan.png"))
        << "what did not decode is not cached";
}

TEST_F(VelmoraAppListEntryTest, OversizePicturesAreRefused) {
    // At 4097 by 8 the picture is small in bytes, so it is its width that gets it refused.
    m_server.setReply("/icon-Big.png", { 200, pngBytes(4097, 8, 0, 1, 0), "image/png" });
    m_server.setReply("/banner-Big.png", { 200, std::string(6 * 1024 * 1024, 'x'), "image/png" });
    auto big = std::make_shared<VelmoraAppListEntry>(dictionaryFrom(entryJSON("Big", "ios")));
    platform::OperationQueue queue;
    big->downloadImages(queue);
    queue.waitUntilAllOperationsAreFinished();
    platform::RunLoop::main().runFor(0.05);
    EXPECT_FALSE(big->uiIcon()->image());
    EXPECT_FALSE(big->uiBanner()->image());
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("MORE: unable to download banner"));
}

TEST_F(VelmoraAppListEntryTest, TapsOpenStoreLinksThroughTheOpenerAndOthersDirectly) {
    entry(entryJSON("A", "IOS", "https://apps.store.example/app/1"))->tapped();
    entry(entryJSON("B", "android", "https://play.example/app/2"))->tapped();
    // Links with the file and javascript schemes open nothing, and neither does an entry without a
    // link. The comparison below also checks the order of the two that do open.
    entry(entryJSON("C", "android", "file:///etc/passwd"))->tapped();
    entry(entryJSON("D", "android", "javascript:alert(1)"))->tapped();
    entry(R"({"platform":"android"})")->tapped();
    settle();
    EXPECT_EQ(m_opened,
              (std::vector<std::string>{ "https://apps.store.example/app/1", "https://play.example/app/2" }));
    EXPECT_TRUE(m_server.requests().empty());
}

}  // namespace
}  // namespace folivan
