#pragma once
// The screen that asks the user for a recognition language: it knows the current code and hears the
// one picked (nothing for no language). Called on the main thread; held weakly by the list.

#include <optional>
#include <string>

namespace folivan {

class OCRLanguageViewDelegateProtocol {
public:
    virtual ~OCRLanguageViewDelegateProtocol() = default;
    virtual std::optional<std::string> ocrLanguage() = 0;
    virtual void setOcrLanguage(const std::optional<std::string>& code) = 0;
};

}  // namespace folivan
