// The account store: keys, entries without empty fields, the move of a clear-text password out of the
// file (read back with plistutil), a file that is not a dictionary, and the dates of DAV properties.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

#include "export/webdav/WebDAVProfile.h"
#include "export/webdav/WebDAVRemoteObject.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/Keychain.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using platform::Dictionary;
using platform::Value;

class WebDAVProfileTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        platform::PropertyList::write(Value(Dictionary{ { "keychain", "file" } }),
                                      platform::Sandbox::configurationPath());
    }
    static std::string fileAsXml() {
        return runProgram({ "plistutil", "-i", WebDAVProfile::settingsFilePath(), "-f", "xml" }).out;
    }
};

TEST_F(WebDAVProfileTest, KeysAreTheLowestFreeNumbers) {
    auto first = WebDAVProfile::init();
    first->setUrl("http://h/dav");
    first->save();
    EXPECT_EQ(first->pk(), 1);
    WebDAVProfile::saveProfileDictionary(
        { { "1", Value(Dictionary{ { "url", "a" } }) }, { "3", Value(Dictionary{ { "url", "b" } }) } });
    auto second = WebDAVProfile::init();
    second->save();
    EXPECT_EQ(second->pk(), 2);
    WebDAVProfile::removeAllProfiles();
    auto again = WebDAVProfile::init();
    again->save();
    EXPECT_EQ(again->pk(), 1);
}

TEST_F(WebDAVProfileTest, ThePasswordLivesInTheKeychainOnly) {
    auto profile = WebDAVProfile::init();
    profile->setUrl("http://h/dav");
    profile->setPassword("p4ss word");
    profile->setUiName("Home");
    profile->save();
    const std::string xml = fileAsXml();
    EXPECT_EQ(xml.find("p4ss"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<key>login</key>"), std::string::npos) << xml;
    EXPECT_EQ(platform::Keychain::get(WebDAVProfile::keychainService, "1"), "p4ss word");
    auto stored = WebDAVProfile::storedProfile();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->password(), "p4ss word");
    EXPECT_EQ(stored->login(), std::nullopt);
    EXPECT_EQ(stored->url(), "http://h/dav");
    EXPECT_EQ(stored->description(), "WebDAVProfile (id=1, description=Home)");
    stored->remove();
    EXPECT_TRUE(WebDAVProfile::sortedProfileList().empty());
    EXPECT_EQ(platform::Keychain::get(WebDAVProfile::keychainService, "1"), std::nullopt);
}

TEST_F(WebDAVProfileTest, AClearTextPasswordOfAnEarlierVersionMovesToTheKeychain) {
    WebDAVProfile::saveProfileDictionary(
        { { "1", Value(Dictionary{
                     { "url", "http://h/dav" }, { "login", "anna" }, { "password", "old secret" } }) } });
    auto stored = WebDAVProfile::storedProfile();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->password(), "old secret");
    const std::string xml = fileAsXml();
    EXPECT_EQ(xml.find("old secret"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<string>anna</string>"), std::string::npos) << xml;
    EXPECT_EQ(platform::Keychain::get(WebDAVProfile::keychainService, "1"), "old secret");
    EXPECT_EQ(WebDAVProfile::storedProfile()->password(), "old secret");
}

TEST_F(WebDAVProfileTest, AClearTextPasswordStaysWhenTheKeychainCannotTakeIt) {
    WebDAVProfile::saveProfileDictionary(
        { { "1", Value(Dictionary{ { "url", "http://h/dav" }, { "password", "old secret" } }) } });
    // A file where the keychain's private folder belongs: nothing can be written there.
    platform::makeDirectories(platform::Sandbox::libraryPath());
    std::ofstream(platform::Sandbox::libraryPath() + "/Keychain") << "in the way";
    EXPECT_EQ(WebDAVProfile::storedProfile()->password(), "old secret");
    EXPECT_NE(fileAsXml().find("old secret"), std::string::npos);
}

TEST_F(WebDAVProfileTest, AFileThatIsNotADictionaryGivesNoProfilesAndIsNotWritten) {
    for (const Value& root : { Value(platform::Array{ Value("x") }), Value("text") }) {
        ASSERT_TRUE(platform::PropertyList::write(root, WebDAVProfile::settingsFilePath()));
        const std::string before = fileAsXml();
        EXPECT_TRUE(WebDAVProfile::sortedProfileList().empty());
        auto profile = WebDAVProfile::init();
        profile->setUrl("http://h");
        profile->save();
        profile->remove();
        EXPECT_EQ(fileAsXml(), before);
    }
    std::ofstream(WebDAVProfile::settingsFilePath(), std::ios::trunc) << "not a property list";
    EXPECT_TRUE(WebDAVProfile::sortedProfileList().empty());
    WebDAVProfile::removeAllProfiles();
    EXPECT_FALSE(platform::fileExists(WebDAVProfile::settingsFilePath()));
}

TEST(WebDAVDates, TheHttpFormsAndRfc3339ParseWithEnglishNamesOnly) {
    // 7 Jan 2013 10:20:30 UTC.
    const double expected = 1357554030;
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (const char* text :
         { "Mon, 07 Jan 2013 10:20:30 GMT", "Monday, 07-Jan-13 10:20:30 GMT", "Mon Jan  7 10:20:30 2013" }) {
        auto date = WebDAVRemoteObject::parseLastModified(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(date->timeIntervalSince1970(), expected) << text;
    }
    for (const char* foreign :
         { "Mo, 07 Jan 2013 10:20:30 GMT", "07.01.2013 10:20:30", "2013-01-07T10:20:30Z", "" }) {
        EXPECT_FALSE(WebDAVRemoteObject::parseLastModified(foreign)) << foreign;
    }
    EXPECT_EQ(WebDAVRemoteObject::parseCreationDate("2013-01-07T10:20:30Z")->timeIntervalSince1970(),
              expected);
    EXPECT_EQ(WebDAVRemoteObject::parseCreationDate("2013-01-07T11:20:30+0100")->timeIntervalSince1970(),
              expected);
    for (const char* bad :
         { "2013-01-07T10:20:30.5Z", "2013-01-07 10:20:30Z", "Mon, 07 Jan 2013 10:20:30 GMT" }) {
        EXPECT_FALSE(WebDAVRemoteObject::parseCreationDate(bad)) << bad;
    }
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace folivan::testing
