// The strict UTF-8 check: shortest forms only, no surrogates, nothing above
// U+10FFFF, no truncated or stray bytes.
#include <gtest/gtest.h>

#include <string>

#include "py/unicode.h"

namespace {

TEST(Utf8Strict, AcceptsAndRefusesByTheStandard) {
    struct utf8_case {
        std::string text;
        bool valid;
    };
    const utf8_case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xc3\xa9", true},                          // U+00E9
        {"\xe2\x82\xac", true},                      // U+20AC
        {"\xef\xbf\xbd", true},                      // U+FFFD
        {"\xf0\x9d\x84\x9e", true},                  // U+1D11E
        {"\xf4\x8f\xbf\xbf", true},                  // U+10FFFF
        {"\xed\x9f\xbf", true},                      // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true},                      // U+E000, just above them
        {std::string("a\0b", 3), true},              // NUL is a character
        {"\x80", false},                             // stray continuation
        {"\xc3", false},                             // truncated
        {"\xe2\x82", false},
        {"\xf0\x9d\x84", false},
        {"\xc0\x80", false},                         // overlong NUL
        {"\xc1\xbf", false},
        {"\xe0\x80\xaf", false},                     // overlong '/'
        {"\xe0\x9f\xbf", false},
        {"\xf0\x8f\xbf\xbf", false},                 // overlong U+FFFF
        {"\xed\xa0\x80", false},                     // U+D800
        {"\xed\xbf\xbf", false},                     // U+DFFF
        {"\xf4\x90\x80\x80", false},                 // U+110000
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\xc3\x28", false},                         // lead byte without its continuation
        {"ok\xe2\x82\xac\xe2\x82", false},
    };
    for (const utf8_case &c : cases) {
        EXPECT_EQ(utf8_check_strict((const uint8_t *)c.text.data(), c.text.size()), c.valid) << c.text;
    }
}

} // namespace
