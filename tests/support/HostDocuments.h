#pragma once
// The XML documents kestrin-host prints on its standard output, one after another: each begins
// on a line that starts with an element's start tag.
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> HostDocuments(const std::string& out) {
    std::vector<std::string> documents;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (documents.empty() || (line.starts_with("<") && !line.starts_with("</"))) documents.emplace_back();
        documents.back() += line + "\n";
    }
    return documents;
}
