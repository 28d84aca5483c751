/*
 * Checks which handlers a posted notification reaches, in what order, and how removal changes
 * that. Each test has a centre of its own, so registrations do not carry over.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;

namespace {

TEST(NotificationCenterTest, DeliversByNameAndObjectFilter) {
    NotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> seen;
    center.addObserver(&seen, "Change", nullptr, [&](const Notification& n) { seen.push_back("any:" + n.userInfo["k"].description()); });
    center.addObserver(&seen, "Change", &a, [&](const Notification&) { seen.push_back("a-only"); });
    // An empty name matches every notification, and a null object any sender.
    center.addObserver(&seen, "", nullptr, [&](const Notification& n) { seen.push_back("all:" + n.name); });
    center.post("Change", &b, platform::Value(platform::Dictionary { { "k", 1 } }));
    center.post("Change", &a);
    center.post("Other");
    // Handlers run in the order they were added. The post from b skips the handler bound to a, and
    // the posts without user info read "k" as null.
    EXPECT_EQ(seen, (std::vector<std::string> { "any:1", "all:Change", "any:<null>", "a-only", "all:Change", "all:Other" }));
}

TEST(NotificationCenterTest, RemovingInsideAHandlerIsSafeAndTakesEffectAtOnce) {
    NotificationCenter center;
    int first = 0, second = 0;
    const void* observerA = &first;
    const void* observerB = &second;
    // The first handler removes itself while it runs and also the second, which is next in line
    // for the same post. The second must therefore not run even once.
    center.addObserver(observerA, "N", nullptr, [&](const Notification&) {
        ++first;
        center.removeObserver(observerA);
        center.removeObserver(observerB);
    });
    center.addObserver(observerB, "N", nullptr, [&](const Notification&) { ++second; });
    center.post("N");
    center.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenterTest, RemovesOneNameOrEveryRegistrationOfAnObserver) {
    NotificationCenter center;
    int count = 0;
    center.addObserver(&count, "A", nullptr, [&](const Notification&) { ++count; });
    // Adding 10 instead of 1 lets the total tell which handler ran.
    center.addObserver(&count, "B", nullptr, [&](const Notification&) { count += 10; });
    center.removeObserver(&count, "A");
    center.post("A");
    center.post("B");
    EXPECT_EQ(count, 10);
    center.removeObserver(&count);
    center.post("B");
    EXPECT_EQ(count, 10);
}

}  // namespace
