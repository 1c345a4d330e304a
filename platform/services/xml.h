#pragma once
// XML documents with path queries (XPath 1.0), for feeds fetched from outside.
//
//     std::string error;
//     auto doc = platform::XmlDocument::Parse(text, &error);
//     if (!doc) { log.write("feed: " + error); return; }
//     for (const platform::XmlNode& game : doc->Select("games/game")) {
//         auto id = platform::ParseInt16(game.Attribute("id").value_or(""));
//         std::string name = game.Child("promoText").text();
//     }
//
// No DTD is read and no entity is expanded: a <!DOCTYPE> is skipped, and a reference to an
// entity it declares stays in the text as written. Only the five predefined entities and
// character references (&#65;) are decoded.
//
// Nodes keep their document alive, so a node stays valid after the XmlDocument that made it is
// gone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace platform {

class XmlNode {
  public:
    XmlNode() = default;

    // False for the empty node that a failed lookup returns.
    explicit operator bool() const { return node_ != nullptr; }

    // The element's name; empty for text nodes and the empty node.
    std::string name() const;
    // The whole text content: every text and CDATA piece below this node, in document order.
    std::string text() const;
    // The attribute's value, or nullopt when the element has no such attribute.
    std::optional<std::string> Attribute(std::string_view name) const;
    // The first child element with this name, or the empty node.
    XmlNode Child(std::string_view name) const;

    // Nodes matched by `xpath`, evaluated with this node as the context, in document order.
    // Attribute matches are left out. An expression that does not parse or does not yield a
    // node set returns nothing and writes one line to `error` (cleared on success).
    std::vector<XmlNode> Select(std::string_view xpath, std::string* error = nullptr) const;
    // The first node Select would return, or the empty node.
    XmlNode SelectOne(std::string_view xpath, std::string* error = nullptr) const;

  private:
    friend class XmlDocument;
    XmlNode(std::shared_ptr<const pugi::xml_document> doc, pugi::xml_node_struct* node)
        : doc_(std::move(doc)), node_(node) {}

    std::shared_ptr<const pugi::xml_document> doc_;
    pugi::xml_node_struct* node_ = nullptr;
};

class XmlDocument {
  public:
    // Parses a whole document (UTF-8, or UTF-16/32 with a byte-order mark). Text that is not
    // well-formed XML, or has no single document element, returns nullopt and writes one line
    // to `error`.
    static std::optional<XmlDocument> Parse(std::string_view text, std::string* error = nullptr);

    // The document node; paths like "games/game" start from here.
    XmlNode root() const;
    // Same as root().Select(xpath, error).
    std::vector<XmlNode> Select(std::string_view xpath, std::string* error = nullptr) const {
        return root().Select(xpath, error);
    }
    XmlNode SelectOne(std::string_view xpath, std::string* error = nullptr) const {
        return root().SelectOne(xpath, error);
    }

  private:
    explicit XmlDocument(std::shared_ptr<pugi::xml_document> doc) : doc_(std::move(doc)) {}
    std::shared_ptr<pugi::xml_document> doc_;
};

// Reads a decimal 16-bit signed integer: white space around it and one leading sign ('+' or
// '-') are accepted; anything else (empty text, other characters, a fraction, a value outside
// -32768..32767) gives nullopt.
std::optional<int16_t> ParseInt16(std::string_view text);

}  // namespace platform
