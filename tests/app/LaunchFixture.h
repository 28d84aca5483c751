#pragma once
// A launched application's sandbox: the stores forgotten before and after, the console captured, a phone
// or tablet profile on demand and the machine's own put back at the end.

#include <memory>

#include "app/AppDelegate.h"
#include "core/Device.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "storage/DocumentStore.h"
#include "tests/support/TestSandbox.h"

namespace folivan {

class LaunchFixture : public testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        DocumentStore::forgetInstances();
        platform::ConsoleCapture::start();
        m_savedProfile = platform::DeviceProfile::current();
    }
    void TearDown() override {
        m_delegate.reset();
        platform::RunLoop::main().runFor(0.2);
        DocumentStore::forgetInstances();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        Device::detectDevice();
        TestSandbox::TearDown();
    }
    static void useDevice(bool tablet) {
        auto profile = platform::DeviceProfile::current();
        profile.model = tablet ? "iPad3,4" : "iPhone5,2";
        profile.idiom = tablet ? platform::DeviceProfile::Idiom::Tablet : platform::DeviceProfile::Idiom::Phone;
        profile.screenSize = tablet ? std::pair{ 768.0, 1024.0 } : std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(profile);
        Device::detectDevice();
    }

    std::shared_ptr<AppDelegate> m_delegate;

private:
    platform::DeviceProfile m_savedProfile;
};

}  // namespace folivan
