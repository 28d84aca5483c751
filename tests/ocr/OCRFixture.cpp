#include "tests/ocr/OCRFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ocr/TessLanguage.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/ChildProcess.h"

namespace folivan::testing {

namespace fs = std::filesystem;

void OCRFixture::SetUp() {
    StoreFixture::SetUp();
    m_systemFolder = m_root + "/system-tessdata";
    fs::create_directories(m_systemFolder);
    ::setenv("TESSDATA_PREFIX", m_systemFolder.c_str(), 1);
    fs::create_directories(TessLanguage::tesseractDataRoot() + "/tessdata");
}

void OCRFixture::TearDown() {
    ::unsetenv("TESSDATA_PREFIX");
    StoreFixture::TearDown();
}

std::string OCRFixture::systemEnglishFile() {
    static const std::string file = [] {
        std::istringstream listing(runProgram({ "dpkg", "-L", "tesseract-ocr-eng" }).out);
        for (std::string line; std::getline(listing, line);)
            if (line.ends_with("/eng.traineddata")) return line;
        return std::string();
    }();
    return file;
}

void OCRFixture::installEnglishAs(const std::string& code) {
    ASSERT_FALSE(systemEnglishFile().empty()) << "tesseract-ocr-eng is not installed";
    fs::create_symlink(systemEnglishFile(), TessLanguage::pathForLanguage(code));
}

void OCRFixture::installFile(const std::string& code, const std::string& bytes) {
    std::ofstream(TessLanguage::pathForLanguage(code), std::ios::binary | std::ios::trunc) << bytes;
}

void OCRFixture::useSystemLanguages() {
    ::setenv("TESSDATA_PREFIX", fs::path(systemEnglishFile()).parent_path().c_str(), 1);
}

void OCRFixture::configure(const std::string& key, const std::string& value) {
    std::optional<platform::Value> current =
        platform::PropertyList::read(platform::Sandbox::configurationPath());
    platform::Dictionary entries;
    if (current && current->dictionary()) entries = *current->dictionary();
    entries[key] = platform::Value(value);
    ASSERT_TRUE(
        platform::PropertyList::write(platform::Value(entries), platform::Sandbox::configurationPath()));
}

}  // namespace folivan::testing
