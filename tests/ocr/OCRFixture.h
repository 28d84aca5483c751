#pragma once
// A sandbox with document stores and a language folder of its own: English from the system's
// tesseract-ocr-eng package can be put into the user's tessdata, and the system-wide folder is an empty
// one of the sandbox unless a test points it at the system's (so the machine's languages never leak in).
// The console's lines are kept.

#include <memory>
#include <string>

#include "tests/storage/StoreFixture.h"

namespace folivan::testing {

class OCRFixture : public StoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Debian's eng.traineddata (LSTM data of tesseract 4/5), found through its package's file list.
    static std::string systemEnglishFile();
    // The user's language file of the code, made a link to the system's English data.
    void installEnglishAs(const std::string& code = "eng");
    // The user's language file of the code with the bytes given.
    void installFile(const std::string& code, const std::string& bytes);
    // Makes languages installed for the whole system (the folder of the system's English) visible.
    void useSystemLanguages();
    // Writes the installation's configuration file with one key.
    void configure(const std::string& key, const std::string& value);

    std::string m_systemFolder;
};

}  // namespace folivan::testing
