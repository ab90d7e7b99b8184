#include "common/MessageCatalog.h"

#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>

namespace {

using MessageFacet = boost::locale::message_format<char>;

std::locale LoadMessages(const std::string& localeName, const std::string& domain,
                         const std::vector<std::string>& directories) {
    boost::locale::generator generator;
    generator.categories(boost::locale::message_facet | boost::locale::information_facet);
    generator.characters(boost::locale::char_facet);
    for (const std::string& directory : directories) generator.add_messages_path(directory);
    generator.add_messages_domain(domain);
    // Built on the classic locale, never on (or into) the process's global one.
    return generator.generate(std::locale::classic(), localeName);
}

}  // namespace

MessageCatalog::MessageCatalog(const std::string& localeName, const std::string& domain,
                               const std::vector<std::string>& directories)
    : domain(domain),
      messages(LoadMessages(localeName, domain, directories)),
      domainId(std::use_facet<MessageFacet>(messages).domain(domain)) {}

const char* MessageCatalog::Find(const std::string& text) const {
    return std::use_facet<MessageFacet>(messages).get(domainId, nullptr, text.c_str());
}
