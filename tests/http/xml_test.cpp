// The XML reader: path queries over a feed, bad documents, bad paths, no entity expansion.

#include "platform/services/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ParseInt16;
using platform::XmlDocument;
using platform::XmlNode;

// Checks the XML reader's parsing, path queries, text and errors, and the conversion of text to a
// 16-bit number. The feed below serves the query, lifetime and bad path tests, while the others
// bring their own text. Parse gives a result that tests false on failure, so the tests assert it
// before following the pointer.
const char* const kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- a catalogue -->
<games>
  <count id="3"/>
  <game id="1">
    <Link>https://store.example/one</Link>
    <promoText>Race <b>fast</b> &amp; <![CDATA[<win>]]></promoText>
    <thumbURL>http://cdn.example/1.png</thumbURL>
  </game>
  <game id=" 2 "><promoText>Two</promoText><promoText>second two</promoText></game>
  <game><promoText>no id</promoText></game>
  <count id="4"/>
</games>)";

TEST(Xml, PathQueriesOverAFeed) {
    std::string error;
    auto doc = XmlDocument::Parse(kFeed, &error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(error, "");

    const auto counts = doc->Select("games/count", &error);
    EXPECT_EQ(error, "");
    // The two count elements stand before and after the games, so finding "4" at index 1 shows
    // that matches come in document order.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].Attribute("id"), "4");

    const auto games = doc->Select("games/game");
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].name(), "game");
    EXPECT_EQ(games[0].Attribute("id"), "1");
    // The text is joined from the whole subtree: "Race ", "fast" from the nested element, " & "
    // from the entity and the CDATA section's content, which is not read as a tag.
    EXPECT_EQ(games[0].Child("promoText").text(), "Race fast & <win>");
    EXPECT_EQ(games[0].Child("Link").text(), "https://store.example/one");
    EXPECT_FALSE(games[0].Child("link")) << "names are case-sensitive";
    EXPECT_EQ(games[1].Attribute("id"), " 2 ");
    EXPECT_EQ(games[1].Child("promoText").text(), "Two") << "the first of two children";
    EXPECT_FALSE(games[1].Child("thumbURL"));
    // A missing child is an empty node on which text() still works, so lookups can be chained
    // without a test at each step.
    EXPECT_EQ(games[1].Child("thumbURL").text(), "");
    // An absent attribute gives nullopt, which keeps it apart from one that is present but empty.
    EXPECT_EQ(games[2].Attribute("id"), std::nullopt);

    EXPECT_EQ(doc->SelectOne("games/game[@id='1']/thumbURL").text(), "http://cdn.example/1.png");
    EXPECT_EQ(games[1].Select("promoText").size(), 2u);
    EXPECT_FALSE(doc->SelectOne("games/nothing"));
    EXPECT_TRUE(doc->Select("count").empty()) << "queries start at the document";
    EXPECT_TRUE(doc->Select("games/game/@id").empty()) << "attributes are not nodes here";
}

TEST(Xml, NodesOutliveTheirDocument) {
    XmlNode game;
    {
        auto doc = XmlDocument::Parse(kFeed);
        ASSERT_TRUE(doc);
        // doc is destroyed at the closing brace, so the copied node must itself keep alive the
        // data that Child and text() read afterwards.
        game = doc->SelectOne("games/game");
    }
    EXPECT_EQ(game.Child("Link").text(), "https://store.example/one");
}

TEST(Xml, TextThatIsNotWellFormedIsAnError) {
    for (const char* text :
         {"", "   ", "plain text", "<games><game></games>", "<games", "<a/><b/>",
          "<html><body>502<br></body></html>", "<games id=1/>", "<?xml version=\"1.0\"?>"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(XmlDocument::Parse(text, &error));
        EXPECT_NE(error, "");
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Xml, DeclaredEntitiesAreNotExpanded) {
    // Fully expanded, c would be ten copies of b, each ten of a, or 100 times EXPANDED. The
    // document must still parse, with those references left as written.
    const char* text = R"(<!DOCTYPE games [
  <!ENTITY a "EXPANDED">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
  <!ENTITY ext SYSTEM "http://127.0.0.1:1/secret">
]>
<games><t>&c;</t><u>&ext;</u><v>&lt;&#65;&gt;</v></games>)";
    std::string error;
    auto doc = XmlDocument::Parse(text, &error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->SelectOne("games/t").text(), "&c;");
    EXPECT_EQ(doc->SelectOne("games/u").text(), "&ext;");
    EXPECT_EQ(doc->SelectOne("games/v").text(), "<A>") << "predefined and numeric still decode";
    EXPECT_EQ(doc->root().text().find("EXPANDED"), std::string::npos);
}

TEST(Xml, BadPathsAreErrorsNotExceptions) {
    auto doc = XmlDocument::Parse(kFeed);
    ASSERT_TRUE(doc);
    // Two of these have an unclosed bracket and one is empty; the last two are valid XPath but
    // yield numbers, not nodes.
    for (const char* path : {"games/[", "", "games/game[", "count(games/game)", "1 + 1"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_TRUE(doc->Select(path, &error).empty());
        EXPECT_NE(error, "");
        EXPECT_FALSE(doc->SelectOne(path, &error));
    }
    // The old text shows that a successful query clears the error rather than leaving it alone.
    std::string error = "stale";
    EXPECT_TRUE(doc->Select("games/none", &error).empty());
    EXPECT_EQ(error, "") << "no match is not an error";
    EXPECT_TRUE(XmlNode().Select("games/game").empty());
}

TEST(Xml, TextOfADeeplyNestedDocument) {
    // A reader that recursed once per level could run out of stack here, in parsing, in text() or
    // when the document is freed.
    constexpr int kDepth = 200000;
    std::string text;
    for (int i = 0; i < kDepth; ++i)
        text += "<a>";
    text += "bottom";
    for (int i = 0; i < kDepth; ++i)
        text += "</a>";
    std::string error;
    auto doc = XmlDocument::Parse(text, &error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->root().text(), "bottom");
}

TEST(Xml, ParseInt16) {
    // Values past the 16-bit limits must be refused, not wrapped: 40000 would otherwise become
    // -25536. Blanks are allowed around the number but not inside it, and one sign at most.
    const struct {
        const char* text;
        std::optional<int16_t> expected;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"007", 7},
        {"-3", -3},
        {"+12", 12},
        {"  42\t\n", 42},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", std::nullopt},
        {"-32769", std::nullopt},
        {"40000", std::nullopt},
        {"-40000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12x", std::nullopt},
        {"x12", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"--5", std::nullopt},
        {"- 5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInt16(c.text), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
