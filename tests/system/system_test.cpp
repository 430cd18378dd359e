#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/system/system.h"

using namespace gh;

TEST(OpenUrl, OnlyPlainWebAddressesPass) {
    SetLogEcho(false);
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://store.example.com/app/grinhouse", true},
        {"HTTP://example.com/a?b=c&d=e", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--help", false},
        {"https://x.com/$(reboot)", true},  // harmless: never reaches a shell
        {"-https://example.com", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
    SetUrlOpeningEnabled(false);
    EXPECT_TRUE(OpenUrl("https://example.com"));
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
}
