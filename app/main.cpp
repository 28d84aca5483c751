// The application: wires the subsystems that the shell starts (the banners, and the queues as their
// subsystems join) into the application delegate, then runs it.
#include "app/AppDelegate.h"
#include "ui/forms/BannerAlertController.h"

int main() {
    folivan::AppDelegate::Services services;
    services.showBanner = [](const std::string& message, double duration) {
        auto banner = std::make_shared<folivan::BannerAlertController>();
        banner->setDuration(duration);
        banner->setMessage(message);
        banner->displayAnimated(true);
    };
    return folivan::AppDelegate::main(std::move(services));
}
