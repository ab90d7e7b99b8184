/*
 * Construction parses the captured reply and events into template trees once, and throws if one is
 * not XML. Each Once() then works only from those templates, so it pays again for building and
 * writing every tree but not for parsing the templates. It goes in a fixed order: command parse,
 * system calls, events, reply.
 */
#include "CommandFloor.h"

#include <cstring>
#include <stdexcept>

namespace {

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Recursive copy into a node the caller has already created and named. Only elements and plain
// text are carried over; comments, CDATA and other node kinds are dropped.
void Build(const pugi::xml_node& from, pugi::xml_node to) {
    for (const pugi::xml_attribute& attribute : from.attributes())
        to.append_attribute(attribute.name()).set_value(attribute.value());
    for (const pugi::xml_node& child : from.children()) {
        if (child.type() == pugi::node_element)
            Build(child, to.append_child(child.name()));
        else if (child.type() == pugi::node_pcdata)
            to.append_child(pugi::node_pcdata).set_value(child.value());
    }
}

char* HandedOver(const std::string& text) {
    // The extra byte holds the terminator: "abc" takes 4 bytes.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

CommandFloor::CommandFloor(std::string command, const std::string& reply, const std::vector<std::string>& events,
                           HostCallback callback, std::function<void()> systemCalls)
    : command(std::move(command)), reply(Template(reply)), callback(callback), systemCalls(std::move(systemCalls)) {
    for (const std::string& event : events) this->events.push_back(Template(event));
}

std::unique_ptr<pugi::xml_document> CommandFloor::Template(const std::string& xml) {
    auto document = std::make_unique<pugi::xml_document>();
    if (!document->load_string(xml.c_str())) throw std::runtime_error("not XML: " + xml);
    return document;
}

std::string CommandFloor::Written(const pugi::xml_document& model) {
    pugi::xml_document document;
    const pugi::xml_node root = model.document_element();
    Build(root, document.append_child(root.name()));
    StringWriter writer;
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.text);
}

std::string CommandFloor::Once() const {
    pugi::xml_document parsed;
    parsed.load_buffer(command.data(), command.size());
    // An empty function, as made from nullptr, would throw if called.
    if (systemCalls) systemCalls();
    for (const auto& event : events) {
        const std::string text = Written(*event);
        char* answer = callback(text.c_str());
        if (answer == nullptr) continue;
        pugi::xml_document answered;
        answered.load_string(answer);
        // load_string parses its own copy, so the answer can go at once; it must come from new[].
        delete[] answer;
    }
    char* handed = HandedOver(Written(*reply));
    std::string copy = handed;
    delete[] handed;
    return copy;
}
