#include "common/MessageCatalog.h"

#include <boost/locale/generator.hpp>
#include <boost/locale/gnu_gettext.hpp>
#include <boost/locale/info.hpp>
#include <boost/locale/message.hpp>

#include "common/MessageCatalogFile.h"

namespace {

using MessageFacet = boost::locale::message_format<char>;

// Language, country, variant and encoding, as the locale library reads them from the name.
boost::locale::gnu_gettext::messages_info Described(const std::string& localeName) {
    boost::locale::generator generator;
    generator.categories(boost::locale::information_facet);
    // Built on the classic locale, never on (or into) the process's global one.
    const std::locale described = generator.generate(std::locale::classic(), localeName);
    const auto& about = std::use_facet<boost::locale::info>(described);
    boost::locale::gnu_gettext::messages_info info;
    info.language = about.language();
    info.country = about.country();
    info.variant = about.variant();
    info.encoding = about.encoding();
    return info;
}

std::locale LoadMessages(const std::string& localeName, const std::string& domain,
                         const std::vector<std::string>& directories) {
    boost::locale::gnu_gettext::messages_info info = Described(localeName);
    info.paths = directories;
    info.domains.emplace_back(domain);
    // The loader parses exactly the bytes that were checked: a file replaced or changed in
    // between is never seen half-checked.
    info.callback = [](const std::string& path, const std::string&) { return ReadMessageCatalogFile(path); };
    return std::locale(std::locale::classic(), boost::locale::gnu_gettext::create_messages_facet<char>(info));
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
