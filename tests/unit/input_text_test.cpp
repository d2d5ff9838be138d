#include <gtest/gtest.h>

#include "vault/input_text.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// Every white-space and line-end character, as UTF-8.
const std::vector<std::string> kWhiteSpace = {
    " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x85",
    "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

TEST(InputText, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    for (const auto& space : kWhiteSpace) {
        std::string input = space + space + "Zm9v" + space;
        EXPECT_EQ(inputText(input), "Zm9v") << "U+ as bytes: " << ::testing::PrintToString(space);
    }
}

TEST(InputText, KeepsWhiteSpaceInsideAndOtherCharactersAtTheEnds) {
    EXPECT_EQ(inputText(" Zm\n9v \n"), "Zm\n9v");
    // Not white space: zero-width space U+200B, byte-order mark U+FEFF, NUL.
    EXPECT_EQ(inputText("\xE2\x80\x8BZm9v"), "\xE2\x80\x8BZm9v");
    EXPECT_EQ(inputText("Zm9v\xEF\xBB\xBF"), "Zm9v\xEF\xBB\xBF");
    EXPECT_EQ(inputText("Zm9v\0"s), "Zm9v\0"s);
}

TEST(InputText, WhiteSpaceOnlyIsEmpty) {
    EXPECT_EQ(inputText(" \n\xE3\x80\x80\r\n"), "");
    EXPECT_EQ(inputText(""), "");
}

TEST(InputText, IllFormedUTF8IsTheEmptyText) {
    for (std::string bytes : {"Zm9v\xFF", "\x80Zm9v", "Zm9v\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                              "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "Zm\xE2\x80v"})
        EXPECT_EQ(inputText(bytes), "") << ::testing::PrintToString(bytes);
}

TEST(InputText, WellFormedUTF8OfEveryLengthIsKept) {
    std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF";
    EXPECT_TRUE(isWellFormedUTF8(text));
    EXPECT_EQ(inputText(text), text);
}

}  // namespace
}  // namespace quorvel
