/*
 * Exercises the label patterns that grants use to name windows and web views. A pattern is
 * compiled once by Glob::compile, which returns either a Glob or an error text, and the result can
 * then be matched against many labels. The star is the only wildcard and stands for any run of
 * characters, including none.
 */
#include "shell/acl/glob.h"

#include <gtest/gtest.h>

namespace kelvo::shell::acl {
namespace {

// A pattern must cover the label from its first to its last character, so main matches neither
// main2 nor xmain. The parts between stars have to appear in order without sharing characters: in
// abcbc, a*b*c takes the first a and the last c and finds b in between.
TEST(Glob, MatchesWholeLabelsCaseSensitively) {
    const struct {
        const char* pattern;
        const char* label;
        bool matches;
    } cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main", "", false},
        {"kelvo-battle-*", "kelvo-battle-", true},
        {"kelvo-battle-*", "kelvo-battle-7", true},
        {"kelvo-battle-*", "kelvo-battle-a-b-c", true},
        {"kelvo-battle-*", "kelvo-battle", false},
        {"kelvo-battle-*", "Kelvo-battle-1", false},
        {"kelvo-battle-*", "x-kelvo-battle-1", false},
        {"private-*", "private-", true},
        {"private-*", "private-window", true},
        {"private-*", "private", false},
        {"*", "", true},
        {"*", "anything", true},
        {"**", "x", true},
        {"*-game", "kelvo-game", true},
        {"*-game", "-game", true},
        {"*-game", "kelvo-game-2", false},
        {"a*b", "ab", true},
        {"a*b", "axxb", true},
        {"a*b", "a", false},
        {"a*b", "b", false},
        {"a*b", "aba", false},
        // The prefix and suffix must not overlap in the label.
        {"ab*ba", "aba", false},
        {"ab*ba", "abba", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"a*b*c", "abcbc", true},
        {"*game*", "kelvo-game-2", true},
        {"*game*", "kelvo-gam", false},
        {"*x*y*", "..x..y..", true},
        {"*x*y*", "..y..x..", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.label);
        const auto glob = Glob::compile(c.pattern);
        ASSERT_TRUE(glob.has_value()) << glob.error();
        EXPECT_EQ(glob->matches(c.label), c.matches);
        EXPECT_EQ(glob->source(), c.pattern);
    }
}

TEST(Glob, CopiesMatchLikeTheOriginal) {
    // Literal runs are kept by position, so a copy (whose text lives elsewhere) must still match.
    std::vector<Glob> globs;
    // Growing the vector also moves its elements to new storage several times, so the last element
    // is not the only one put to the test.
    for (int i = 0; i < 32; ++i) {
        globs.push_back(*Glob::compile("kelvo-battle-*-end"));
    }
    const Glob copy = globs.back();
    // Destroying the sources before matching makes a copy that still points into their text show
    // up.
    globs.clear();
    EXPECT_TRUE(copy.matches("kelvo-battle-1-end"));
    EXPECT_FALSE(copy.matches("kelvo-battle-1-en"));
}

// Characters that other glob dialects treat as special are refused instead of being taken
// literally, so a pattern such as main? cannot quietly match less than its writer expects. The
// last entry is the three characters a, backslash and star.
TEST(Glob, RefusesWildcardsOtherThanStar) {
    for (const char* pattern : {"main?", "[ab]", "a]", "a\\*"}) {
        SCOPED_TRACE(pattern);
        const auto glob = Glob::compile(pattern);
        ASSERT_FALSE(glob.has_value());
        EXPECT_NE(glob.error().find(pattern), std::string::npos) << glob.error();
    }
}

}  // namespace
}  // namespace kelvo::shell::acl
