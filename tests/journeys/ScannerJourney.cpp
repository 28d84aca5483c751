// A network scanner from the library's import menu: the scanner (a fake one on 127.0.0.1, listed to the
// program's discovery) shows its row, its screen reads the scanner's model, "Acquire" scans a page, and
// "Done" makes it a document in the store.
#include "FakeScanner.h"
#include "tests/journeys/Journey.h"
#include "tests/journeys/ScannedSheet.h"

namespace folivan::testing {
namespace {

class ScannerJourney : public Journey {
protected:
    bool shows(const std::string& part) {
        ShownViews now = views();
        for (const auto& view : now.all())
            if (view.reachable && (view.text + view.label).find(part) != std::string::npos) return true;
        return false;
    }

    FakeScanner m_scanner;
};

TEST_F(ScannerJourney, APageScannedFromTheImportMenuBecomesADocument) {
    m_scanner.setImages({ FakeScanner::dimeImage(scannedSheet()) });
    configuration()["scanner_port"] = m_scanner.port();
    ASSERT_NO_FATAL_FAILURE(launch({ { "FOLIVAN_SERVICES", "_scanner._tcp Journey Scanner@127.0.0.1" } }));
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(waitFor("Network Scanners"));
    keepPicture("import-menu");
    ASSERT_TRUE(tap("Journey Scanner")) << "the listed scanner has no row";
    // The screen asks the scanner what it offers before it scans.
    EXPECT_TRUE(waitUntil([&] { return shows("Fake 9000"); }, 10))
        << "the scanner's model is not shown; shown:" << views().reachableNames();
    keepPicture("scanner-screen");
    ASSERT_TRUE(tap("Acquire"));
    ASSERT_TRUE(waitFor("1 of 1", 20)) << "no scanned page; shown:" << views().reachableNames();
    keepPicture("scanned");
    ASSERT_TRUE(tap("Done"));
    EXPECT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Page\"") == 1; }, 10))
        << storeNumber("SELECT COUNT(*) FROM \"Page\"") << " pages stored";
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\""), 1);
    // The page is the scanned sheet, at its size.
    EXPECT_TRUE(
        waitUntil([&] { return storeNumber("SELECT \"originalPixelWidth\" FROM \"Page\"") == 510; }, 10))
        << storeNumber("SELECT \"originalPixelWidth\" FROM \"Page\"") << " pixels wide";
    EXPECT_EQ(storeNumber("SELECT \"originalPixelHeight\" FROM \"Page\""), 660);
    EXPECT_TRUE(waitFor("Acquire")) << "the scanner screen did not come back after \"Done\"";
    EXPECT_TRUE(answers("Acquire"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
