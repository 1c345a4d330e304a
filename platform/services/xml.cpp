/*
 * Parses XML text with pugixml and answers lookups on the resulting tree by child name, attribute
 * or XPath. Parse builds one shared document, and each non-empty XmlNode carries a share of it
 * beside a raw pugixml pointer, which wrap() turns back into a handle for each call. A failed
 * lookup gives an empty node, nullopt or an empty vector, and lookups on an empty node are
 * allowed. ParseInt16 works on plain text and does not touch the tree.
 */
#include "platform/services/xml.h"

#include <pugixml.hpp>

#include <charconv>
#include <exception>

namespace platform {
namespace {

// parse_default without parse_doctype: the DOCTYPE is skipped, not kept as a node. pugixml never
// expands entities other than the predefined ones, so a declared entity stays as written.
constexpr unsigned kParseFlags = pugi::parse_default;

// A null pointer gives pugixml's null handle, whose name is "", so name() needs no check of its
// own.
pugi::xml_node wrap(pugi::xml_node_struct* node) {
    return pugi::xml_node(node);
}

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Walks the subtree without recursion: a document may nest far deeper than the stack allows.
void append_text(pugi::xml_node top, std::string& out) {
    // For <a>x<b>y</b>z</a> started at <a>, the walk adds x, goes down into <b> for y, climbs back
    // to <b>, steps to z and ends at <a>: "xyz".
    pugi::xml_node node = top;
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            out += node.value();
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs to the nearest ancestor with a sibling still to visit. Stopping at `top` keeps
        // the text of its own siblings out of the result.
        while (node && node != top && !node.next_sibling())
            node = node.parent();
        if (!node || node == top) break;
        node = node.next_sibling();
    }
}

}  // namespace

std::string XmlNode::name() const {
    return wrap(node_).name();
}

std::string XmlNode::text() const {
    std::string out;
    if (node_) append_text(wrap(node_), out);
    return out;
}

std::optional<std::string> XmlNode::Attribute(std::string_view name) const {
    if (!node_) return std::nullopt;
    // pugixml wants a terminated name.
    const std::string key(name);
    pugi::xml_attribute attribute = wrap(node_).attribute(key.c_str());
    if (!attribute) return std::nullopt;
    // An attribute written as id="" yields an empty string, which stays distinct from nullopt.
    return std::string(attribute.value());
}

XmlNode XmlNode::Child(std::string_view name) const {
    if (!node_) return {};
    const std::string key(name);
    pugi::xml_node child = wrap(node_).child(key.c_str());
    if (!child) return {};
    return XmlNode(doc_, child.internal_object());
}

std::vector<XmlNode> XmlNode::Select(std::string_view xpath, std::string* error) const {
    std::vector<XmlNode> out;
    // Cleared first, so a string reused between calls cannot show an older failure.
    set_error(error, {});
    if (!node_) {
        set_error(error, "path query on an empty node");
        return out;
    }
    const std::string expression(xpath);
    try {
        pugi::xpath_query query(expression.c_str());
        if (!query) {  // only reached when pugixml is built without exceptions
            set_error(error, "bad path \"" + expression + "\": " + query.result().description());
            return out;
        }
        // An expression such as count(game) parses but yields a number, so it is refused here
        // before evaluation as a node set.
        if (query.return_type() != pugi::xpath_type_node_set) {
            set_error(error, "path \"" + expression + "\" does not select nodes");
            return out;
        }
        const pugi::xpath_node_set found = query.evaluate_node_set(wrap(node_));
        out.reserve(found.size());
        for (const pugi::xpath_node& hit : found) {
            // An attribute hit has a null node(), so "game/@id" returns nothing and leaves `error`
            // empty.
            if (hit.node()) out.push_back(XmlNode(doc_, hit.node().internal_object()));
        }
    } catch (const pugi::xpath_exception& e) {
        set_error(error, "bad path \"" + expression + "\": " + e.what());
        // Growing `out` can throw halfway through the loop; a failed query returns no partial
        // result.
        out.clear();
    } catch (const std::bad_alloc&) {
        set_error(error, "path \"" + expression + "\": out of memory");
        out.clear();
    }
    return out;
}

// Runs the whole query and keeps its first hit. When nothing matches, `error` stays empty, which
// tells a missing node from a bad path.
XmlNode XmlNode::SelectOne(std::string_view xpath, std::string* error) const {
    std::vector<XmlNode> found = Select(xpath, error);
    if (found.empty()) return {};
    return std::move(found.front());
}

std::optional<XmlDocument> XmlDocument::Parse(std::string_view text, std::string* error) {
    set_error(error, {});
    auto doc = std::make_shared<pugi::xml_document>();
    // load_buffer copies the text, so the caller's buffer may go away after Parse.
    const pugi::xml_parse_result result =
        doc->load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_auto);
    if (!result) {
        set_error(error, std::string("not XML: ") + result.description() + " at offset " +
                             std::to_string(result.offset));
        return std::nullopt;
    }
    // pugixml accepts several top-level elements; well-formed XML has exactly one.
    int elements = 0;
    // Comments and processing instructions at the top level do not count; "<a/><b/>" counts 2 and
    // is refused.
    for (pugi::xml_node child : doc->children()) {
        if (child.type() == pugi::node_element) ++elements;
    }
    if (elements != 1) {
        set_error(error, "not XML: " + std::to_string(elements) + " document elements");
        return std::nullopt;
    }
    return XmlDocument(std::move(doc));
}

XmlNode XmlDocument::root() const {
    return XmlNode(doc_, doc_->internal_object());
}

std::optional<int16_t> ParseInt16(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    // from_chars takes '-' but not '+'; after the sign only digits may follow.
    const bool plus = text.front() == '+';
    if (plus) text.remove_prefix(1);
    // A lone "+" has left `text` empty by now, hence the check before front(). In "+-5" the plus
    // keeps `minus` false, so the '-' fails the digit test below.
    const bool minus = !plus && !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(minus ? 1 : 0);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    int16_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "40000" fails through `ec` as out of range; "12.5" fails because parsing ends at the dot.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace platform
